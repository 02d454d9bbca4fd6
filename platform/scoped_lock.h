// Holds a critical section for the lifetime of a scope, so that every return
// path of an operation releases it.

#ifndef PRIOQ_PLATFORM_SCOPED_LOCK_H_
#define PRIOQ_PLATFORM_SCOPED_LOCK_H_

#include "platform/critical_section.h"

namespace prioq::platform {

class ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION& section) noexcept : section_(section) {
    EnterCriticalSection(&section_);
  }
  ~ScopedLock() { LeaveCriticalSection(&section_); }

  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

}  // namespace prioq::platform

#endif  // PRIOQ_PLATFORM_SCOPED_LOCK_H_
