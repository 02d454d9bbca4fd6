// A host in the MSVC ABI without any C or C++ runtime, as the MSVC-ABI
// prioq.dll itself is built: it starts at HostMain instead of main, prints
// with kernel32's WriteFile and ends with ExitProcess. It links prioq.dll
// through the SDK's import library. Prints "freestanding host: ok" and
// exits 0, or exits 1.

#include <prioq.h>

// The three kernel32 functions it calls, declared here: a program without
// a runtime often has no Windows SDK headers either.
extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned exitCode);
}

namespace {

const unsigned long kStandardOutput = static_cast<unsigned long>(-11);

void Write(const char* text, unsigned long length) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(kStandardOutput), text, length, &written, nullptr);
}

// Every kind of removal, in queue order: 20 is claimed first (MarkNext)
// and removed last (RemoveByValue).
bool RoundTrip(CQueue* queue) {
  std::uint32_t value = 0;
  return queue->Push(1, 10, 1) == S_OK && queue->Push(2, 20, 3) == S_OK &&
         queue->Push(3, 30, 2) == S_OK && queue->MarkNext(&value) == S_OK && value == 20 &&
         queue->PopNextUnmarked(&value) == S_OK && value == 30 &&
         queue->PopByKey(1, &value) == S_OK && value == 10 && queue->RemoveByValue(20) == S_OK &&
         queue->IsEmpty() && queue->Pop(&value) == E_QUEUE_EMPTY;
}

}  // namespace

// The entry point (/entry:HostMain): no runtime runs before it.
extern "C" void __cdecl HostMain() {
  CQueue* queue = nullptr;
  bool ok = CreateQueue(&queue) == S_OK && queue != nullptr;
  ok = ok && RoundTrip(queue);
  ok = ok && DeleteQueue(queue) == S_OK;
  if (ok) {
    // Static, not copied onto the stack: a copy can be a call of memcpy,
    // which no runtime provides here.
    static const char text[] = "freestanding host: ok\r\n";
    Write(text, sizeof text - 1);
  }
  ExitProcess(ok ? 0 : 1);
}
