/* A host written in C: it links the library, includes prioq.h as a C
 * header, and calls every slot of the virtual table through the CQueue_
 * macros, checking each status and value. A wrong slot, argument order or
 * calling convention shows as a wrong status or value, or as a stack the
 * callee left unbalanced. Built for every ABI; on 32-bit Windows also with
 * PRIOQ_C_METHODS_FASTCALL, the way a compiler without thiscall for C calls
 * the methods. Built without a C runtime for the MSVC ABI
 * (C_HOST_FREESTANDING), so it prints with WriteFile and counts its own
 * checks. Exit status 0 when every check passed, else 1. */

#include "prioq.h"

#if defined(C_HOST_FREESTANDING)
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned exitCode);

static void Write(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, (void*)0);
}
#else
#include <stdio.h>

static void Write(const char* text) {
  fputs(text, stdout);
}
#endif

static void WriteNumber(unsigned number) {
  char digits[16];
  int at = 15;
  digits[at] = '\0';
  do {
    digits[--at] = (char)('0' + number % 10u);
    number /= 10u;
  } while (number != 0u);
  Write(digits + at);
}

static unsigned passed = 0;
static unsigned failed = 0;

static void Check(int ok, const char* what, int line) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  Write("FAILED line ");
  WriteNumber((unsigned)line);
  Write(": ");
  Write(what);
  Write("\n");
}

#define CHECK(condition) Check((condition) ? 1 : 0, #condition, __LINE__)

/* The value an out-pointer holds before a call that must not write it. */
#define UNTOUCHED 0xDEADBEEFu

static CQueue* NewQueue(void) {
  CQueue* queue = (CQueue*)0;
  CHECK(CreateQueue(&queue) == S_OK);
  CHECK(queue != (CQueue*)0);
  return queue;
}

static void CheckStatusCodes(void) {
  CHECK(S_OK == (HRESULT)0);
  CHECK(E_INVALIDARG == (HRESULT)0x80070057u);
  CHECK(E_OUTOFMEMORY == (HRESULT)0x8007000Eu);
  CHECK(E_FAIL == (HRESULT)0x80004005u);
  CHECK(E_UNEXPECTED == (HRESULT)0x8000FFFFu);
  CHECK(E_QUEUE_FULL == (HRESULT)0x800402BCu);
  CHECK(E_QUEUE_EMPTY == (HRESULT)0x800402BDu);
  CHECK(E_QUEUE_NOT_FOUND == (HRESULT)0x800402BEu);
  CHECK(E_QUEUE_ITEM_MARKED == (HRESULT)0x800402BFu);
  CHECK(SUCCEEDED(S_OK) && !FAILED(S_OK));
  CHECK(FAILED(E_QUEUE_EMPTY) && !SUCCEEDED(E_QUEUE_EMPTY));
  CHECK(sizeof(HRESULT) == 4);
}

static void CheckEntryPoints(void) {
  PFN_CREATE_QUEUE create = CreateQueue;
  PFN_DELETE_QUEUE destroy = DeleteQueue;
  CHECK(create((CQueue**)0) == E_INVALIDARG);
  CHECK(destroy((CQueue*)0) == E_INVALIDARG);
}

/* Every operation on a queue with no entry: each status in the order its
 * conditions are tested, and no out-value written. */
static void CheckEmptyQueue(void) {
  CQueue* queue = NewQueue();
  uint32_t value = UNTOUCHED;
  CHECK(CQueue_IsEmpty(queue));
  CHECK(CQueue_GetMaxSize(queue) == 0u);
  CHECK(CQueue_Pop(queue, &value) == E_QUEUE_EMPTY);
  CHECK(CQueue_Pop(queue, (uint32_t*)0) == E_QUEUE_EMPTY);
  CHECK(CQueue_PopByKey(queue, 1u, &value) == E_QUEUE_EMPTY);
  CHECK(CQueue_PopByKey(queue, 1u, (uint32_t*)0) == E_QUEUE_EMPTY);
  CHECK(CQueue_RemoveByValue(queue, 1u) == E_QUEUE_EMPTY);
  CHECK(CQueue_MarkNext(queue, (uint32_t*)0) == E_INVALIDARG);
  CHECK(CQueue_MarkNext(queue, &value) == E_QUEUE_EMPTY);
  CHECK(CQueue_PopNextUnmarked(queue, (uint32_t*)0) == E_INVALIDARG);
  CHECK(CQueue_PopNextUnmarked(queue, &value) == E_QUEUE_EMPTY);
  CHECK(CQueue_PopByKeyIfUnmarked(queue, 1u, (uint32_t*)0) == E_INVALIDARG);
  CHECK(CQueue_PopByKeyIfUnmarked(queue, 1u, &value) == E_QUEUE_EMPTY);
  CHECK(value == UNTOUCHED);
  CHECK(DeleteQueue(queue) == S_OK);
}

/* Order, marks and every kind of removal. Keys, values and priorities all
 * differ, so that arguments passed in the wrong order or register show. */
static void CheckOrderAndRemovals(void) {
  CQueue* queue = NewQueue();
  uint32_t value = UNTOUCHED;
  CHECK(CQueue_Push(queue, 1u, 100u, 5) == S_OK);
  CHECK(CQueue_Push(queue, 2u, 200u, -7) == S_OK);
  CHECK(CQueue_Push(queue, 3u, 300u, 5) == S_OK);
  CHECK(CQueue_Push(queue, 4u, 400u, INT32_MAX) == S_OK);
  CHECK(CQueue_Push(queue, 5u, 500u, INT32_MIN) == S_OK);
  CHECK(!CQueue_IsEmpty(queue));
  CHECK(CQueue_Pop(queue, (uint32_t*)0) == E_INVALIDARG);
  CHECK(CQueue_PopByKey(queue, 1u, (uint32_t*)0) == E_INVALIDARG);

  /* Queue order: 400, 100, 300, 200, 500. */
  CHECK(CQueue_MarkNext(queue, &value) == S_OK && value == 400u);
  CHECK(CQueue_PopNextUnmarked(queue, &value) == S_OK && value == 100u);
  value = UNTOUCHED;
  CHECK(CQueue_PopByKeyIfUnmarked(queue, 4u, &value) == E_QUEUE_ITEM_MARKED);
  CHECK(CQueue_PopByKeyIfUnmarked(queue, 9u, &value) == E_QUEUE_NOT_FOUND);
  CHECK(CQueue_PopByKey(queue, 9u, &value) == E_QUEUE_NOT_FOUND);
  CHECK(CQueue_RemoveByValue(queue, 999u) == E_QUEUE_NOT_FOUND);
  CHECK(value == UNTOUCHED);
  CHECK(CQueue_PopByKeyIfUnmarked(queue, 3u, &value) == S_OK && value == 300u);
  CHECK(CQueue_PopByKey(queue, 2u, &value) == S_OK && value == 200u);
  CHECK(CQueue_MarkNext(queue, &value) == S_OK && value == 500u);
  CHECK(CQueue_MarkNext(queue, &value) == E_QUEUE_NOT_FOUND);
  CHECK(CQueue_PopNextUnmarked(queue, &value) == E_QUEUE_NOT_FOUND);
  CHECK(CQueue_RemoveByValue(queue, 400u) == S_OK);
  CHECK(CQueue_PopByKey(queue, 5u, &value) == S_OK && value == 500u);
  CHECK(CQueue_IsEmpty(queue));
  CHECK(DeleteQueue(queue) == S_OK);
}

/* The limit and the closed state, and which of them Push reports first. */
static void CheckLimitAndClose(void) {
  CQueue* queue = NewQueue();
  uint32_t value = UNTOUCHED;
  CQueue_SetMaxSize(queue, 2u);
  CHECK(CQueue_GetMaxSize(queue) == 2u);
  CHECK(CQueue_Push(queue, 1u, 10u, 0) == S_OK);
  CHECK(CQueue_Push(queue, 2u, 20u, 1) == S_OK);
  CHECK(CQueue_Push(queue, 3u, 30u, 2) == E_QUEUE_FULL);
  CQueue_Close(queue);
  CQueue_Close(queue);
  CHECK(CQueue_Push(queue, 3u, 30u, 2) == E_QUEUE_FULL);
  CHECK(CQueue_Pop(queue, &value) == S_OK && value == 20u);
  CHECK(CQueue_Push(queue, 3u, 30u, 2) == E_UNEXPECTED);
  CQueue_SetMaxSize(queue, 0u);
  CHECK(CQueue_GetMaxSize(queue) == 0u);
  CHECK(CQueue_Push(queue, 3u, 30u, 2) == E_UNEXPECTED);
  CHECK(CQueue_Pop(queue, &value) == S_OK && value == 10u);
  CHECK(CQueue_IsEmpty(queue));
  CHECK(DeleteQueue(queue) == S_OK);
}

/* The deleting destructor's slot, which comes before the operations: it
 * destroys a queue that still holds entries, as DeleteQueue does. (The GNU
 * ABI's other destructor slot, DestroySelf, is not called: it would leave
 * the queue's block allocated, with no way for a host to free it.) */
static void CheckDeletingDestructor(void) {
  CQueue* queue = NewQueue();
  CHECK(CQueue_Push(queue, 1u, 10u, 0) == S_OK);
  CHECK(CQueue_Push(queue, 2u, 20u, 0) == S_OK);
  CQueue_DeleteSelf(queue);
}

#if defined(C_HOST_FREESTANDING)
void __cdecl CHostMain(void);
void __cdecl CHostMain(void) {
#else
int main(void) {
#endif
  CheckStatusCodes();
  CheckEntryPoints();
  CheckEmptyQueue();
  CheckOrderAndRemovals();
  CheckLimitAndClose();
  CheckDeletingDestructor();
  Write("c host: ");
  WriteNumber(passed);
  Write(" passed, ");
  WriteNumber(failed);
  Write(" failed\n");
#if defined(C_HOST_FREESTANDING)
  ExitProcess(failed == 0u ? 0u : 1u);
#else
  return failed == 0u ? 0 : 1;
#endif
}
