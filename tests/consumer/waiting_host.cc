// A C++17 host of the waiting queue, through the installed helpers: the
// header and the internal ones it is made of are found where the package
// put them.

#include <chrono>
#include <cstdio>
#include <prioq_waiting.hpp>
#include <utility>

int main() {
  prioq::CreatedQueue created = prioq::Queue::Create(&CreateQueue, &DeleteQueue);
  if (!created.status) return 1;
  prioq::WaitingQueue waiting(std::move(created.queue));
  if (!waiting.Push(1, 10, 5)) return 1;
  const prioq::Result popped = waiting.Pop(std::chrono::milliseconds(100));
  if (!popped || *popped.value != 10) return 1;
  if (waiting.Pop(std::chrono::milliseconds(1)).status != E_QUEUE_EMPTY) return 1;
  std::puts("waiting host: ok");
  return 0;
}
