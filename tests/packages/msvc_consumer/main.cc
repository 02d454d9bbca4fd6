// Links prioq.dll through the SDK's import library, in the MSVC ABI and
// without any runtime, and checks a round trip through every kind of
// removal. Prints "msvc consumer: ok" and exits 0, or exits 1.

#include <prioq.h>

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned exitCode);
}

namespace {

bool RoundTrip(CQueue* queue) {
  std::uint32_t value = 0;
  return queue->Push(1, 10, 1) == S_OK && queue->Push(2, 20, 3) == S_OK &&
         queue->Push(3, 30, 2) == S_OK && queue->MarkNext(&value) == S_OK && value == 20 &&
         queue->PopNextUnmarked(&value) == S_OK && value == 30 &&
         queue->PopByKey(1, &value) == S_OK && value == 10 && queue->RemoveByValue(20) == S_OK &&
         queue->IsEmpty() && queue->Pop(&value) == E_QUEUE_EMPTY;
}

}  // namespace

extern "C" void __cdecl ConsumerMain() {
  CQueue* queue = nullptr;
  bool ok = CreateQueue(&queue) == S_OK && queue != nullptr;
  ok = ok && RoundTrip(queue);
  ok = ok && DeleteQueue(queue) == S_OK;
  if (ok) {
    const char text[] = "msvc consumer: ok\r\n";
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, sizeof text - 1, &written,
              nullptr);
  }
  ExitProcess(ok ? 0 : 1);
}
