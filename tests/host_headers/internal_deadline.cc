// prioq_internal/deadline.hpp compiles on its own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq_internal/deadline.hpp"

// Keeps the object file from being empty.
bool prioqDeadlineHeaderCheck(std::condition_variable& ready, std::unique_lock<std::mutex>& lock) {
  return prioq::detail::Deadline::After(std::chrono::milliseconds(1)).Wait(ready, lock);
}
