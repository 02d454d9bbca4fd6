/* A host in C in the MSVC ABI without any C runtime, as main.cc is in C++:
 * it starts at HostMain instead of main, prints with kernel32's WriteFile
 * and ends with ExitProcess, and calls the queue through prioq.h's C
 * declarations (the CQueue_ macros), which give each method the calling
 * convention of the C++ ABI. It links prioq.dll through the SDK's import
 * library. Prints "freestanding c host: ok" and exits 0, or exits 1. */

#include <prioq.h>

/* The three kernel32 functions it calls, declared here: a program without a
 * runtime often has no Windows SDK headers either. */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned exitCode);

/* Every kind of removal, in queue order: 20 is claimed first (MarkNext)
 * and removed last (RemoveByValue). */
static int RoundTrip(CQueue* queue) {
  uint32_t value = 0;
  return CQueue_Push(queue, 1, 10, 1) == S_OK && CQueue_Push(queue, 2, 20, 3) == S_OK &&
         CQueue_Push(queue, 3, 30, 2) == S_OK && CQueue_MarkNext(queue, &value) == S_OK &&
         value == 20 && CQueue_PopNextUnmarked(queue, &value) == S_OK && value == 30 &&
         CQueue_PopByKey(queue, 1, &value) == S_OK && value == 10 &&
         CQueue_RemoveByValue(queue, 20) == S_OK && CQueue_IsEmpty(queue) &&
         CQueue_Pop(queue, &value) == E_QUEUE_EMPTY;
}

/* The entry point (/entry:HostMain): no runtime runs before it. */
void __cdecl HostMain(void);
void __cdecl HostMain(void) {
  /* Static, not copied onto the stack: a copy can be a call of memcpy,
   * which no runtime provides here. */
  static const char text[] = "freestanding c host: ok\r\n";
  CQueue* queue = (CQueue*)0;
  unsigned long written = 0;
  int ok = CreateQueue(&queue) == S_OK && queue != (CQueue*)0;
  ok = ok && RoundTrip(queue);
  ok = ok && DeleteQueue(queue) == S_OK;
  if (ok) WriteFile(GetStdHandle((unsigned long)-11), text, sizeof text - 1, &written, (void*)0);
  ExitProcess(ok ? 0u : 1u);
}
