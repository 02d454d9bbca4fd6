// Holds a critical section for the lifetime of a scope, so that every return
// path of an operation releases it.

#ifndef PRIOQ_PLATFORM_SCOPED_LOCK_H_
#define PRIOQ_PLATFORM_SCOPED_LOCK_H_

#include "platform/critical_section.h"
#include "platform/thread_annotations.h"

namespace prioq::platform {

// To the thread-safety analysis, the guard holds `section` from its
// construction to the end of its scope.
class PRIOQ_SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION& section) noexcept PRIOQ_ACQUIRE(section)
      : section_(section) {
    EnterCriticalSection(&section);
  }
  ~ScopedLock() PRIOQ_RELEASE() { LeaveCriticalSection(&section_); }

  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

}  // namespace prioq::platform

#endif  // PRIOQ_PLATFORM_SCOPED_LOCK_H_
