/* A C host: prioq.h declares the queue's virtual table as a struct in C,
 * and the CQueue_ macros call through it with each platform's calling
 * convention. Prints "c host: ok" and exits 0, or says what went wrong and
 * exits 1. */

#include <prioq.h>
#include <stdio.h>

static int Expect(HRESULT status, HRESULT expected, const char* what) {
  if (status == expected) return 1;
  fprintf(stderr, "c host: %s answered 0x%08lx\n", what, (unsigned long)(uint32_t)status);
  return 0;
}

int main(void) {
  CQueue* queue = NULL;
  uint32_t value = 0;
  int ok;
  if (!Expect(CreateQueue(&queue), S_OK, "CreateQueue")) return 1;
  CQueue_SetMaxSize(queue, 2);
  ok = Expect(CQueue_Push(queue, 1, 10, 1), S_OK, "Push") &&
       Expect(CQueue_Push(queue, 2, 20, 2), S_OK, "Push") &&
       Expect(CQueue_Push(queue, 3, 30, 3), E_QUEUE_FULL, "Push beyond the limit") &&
       Expect(CQueue_MarkNext(queue, &value), S_OK, "MarkNext") && value == 20 &&
       Expect(CQueue_PopByKeyIfUnmarked(queue, 2, &value), E_QUEUE_ITEM_MARKED,
              "PopByKeyIfUnmarked") &&
       Expect(CQueue_RemoveByValue(queue, 20), S_OK, "RemoveByValue") &&
       Expect(CQueue_Pop(queue, &value), S_OK, "Pop") && value == 10 && CQueue_IsEmpty(queue);
  if (!Expect(DeleteQueue(queue), S_OK, "DeleteQueue") || !ok) return 1;
  puts("c host: ok");
  return 0;
}
