// prioq_internal/sleepers.hpp compiles on its own (this file includes nothing else),
// and, in a second build of this file, without exceptions.

#include "prioq_internal/sleepers.hpp"

// Keeps the object file from being empty.
bool prioqSleepersHeaderCheck(prioq::detail::Sleepers& sleepers, std::mutex& mutex) {
  return sleepers.WakeOne(mutex) != nullptr;
}
