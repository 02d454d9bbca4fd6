// A Windows host that loads prioq.dll by name and runs the exhaustion check
// against the whole address space of its process. Built in the ABI of the
// DLL beside it: by MinGW g++ for the GNU-ABI DLL, and freestanding, with no
// C or C++ runtime, for the MSVC-ABI DLL. Nothing in it depends on the size
// of a pointer.
//
// Exit status: 0 when every check passed, 1 when one failed, 2 when the DLL
// could not be loaded.

#if defined(PRIOQ_FREESTANDING)
#include "windows/host_kernel32.h"
#else
#include <windows.h>
#endif

#include "exhaustion/exhaustion_check.h"

namespace {

void Write(const char* text) {
  DWORD length = 0;
  while (text[length] != '\0') ++length;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

std::uint32_t Milliseconds() {
  return static_cast<std::uint32_t>(GetTickCount());
}

void* FindFunction(HMODULE library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(library, name));
}

int RunHost() {
  HMODULE library = LoadLibraryA("prioq.dll");
  if (library == nullptr) {
    Write("exhaustion host: cannot load prioq.dll\n");
    return 2;
  }
  prioq::testing::ExhaustionHost host{};
  host.createQueue = reinterpret_cast<PFN_CREATE_QUEUE>(FindFunction(library, "CreateQueue"));
  host.deleteQueue = reinterpret_cast<PFN_DELETE_QUEUE>(FindFunction(library, "DeleteQueue"));
  if (host.createQueue == nullptr || host.deleteQueue == nullptr) {
    Write("exhaustion host: prioq.dll lacks CreateQueue or DeleteQueue\n");
    return 2;
  }
  host.write = &Write;
  host.milliseconds = &Milliseconds;
  Write(sizeof(void*) == 4 ? "32-bit host, " : "64-bit host, ");
  Write("filling the address space of the process\n");
  prioq::testing::ExhaustionCheck check(host);
  return check.Run() == 0 ? 0 : 1;
}

}  // namespace

#if defined(PRIOQ_FREESTANDING)
extern "C" void __cdecl HostMain() {
  ExitProcess(static_cast<unsigned>(RunHost()));
}
#else
int main() {
  return RunHost();
}
#endif
