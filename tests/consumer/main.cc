// Links the installed library and checks one round trip through a queue.

#include <prioq.h>

#include <cstdio>

int main() {
  CQueue* queue = nullptr;
  if (CreateQueue(&queue) != S_OK) return 1;
  std::uint32_t value = 0;
  const bool ok = queue->Push(1, 10, 1) == S_OK && queue->Push(2, 20, 2) == S_OK &&
                  queue->Pop(&value) == S_OK && value == 20 && queue->Pop(&value) == S_OK &&
                  value == 10 && queue->IsEmpty();
  if (DeleteQueue(queue) != S_OK || !ok) return 1;
  std::puts("consumer: ok");
  return 0;
}
