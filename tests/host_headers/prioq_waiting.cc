// prioq_waiting.hpp compiles on its own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq_waiting.hpp"

// Keeps the object file from being empty.
prioq::Result prioqWaitingHeaderCheck(CQueue& queue) {
  prioq::WaitingQueue waiting(queue);
  return waiting.Pop(std::chrono::milliseconds(1));
}
