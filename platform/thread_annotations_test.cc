// Compiled by a test that expects the build to fail: each function below
// breaks one promise the lock annotations make, the way a change to the
// queue could, and clang's thread-safety analysis must say so, with one
// finding each (the test, tests/check_thread_safety.cmake, lists them); the
// last one keeps them under the scoped guard and must draw none. If the
// annotations stopped reaching the compiler, these would compile, and the
// test would fail.

#include "platform/thread_annotations.h"

#include "platform/critical_section.h"
#include "platform/scoped_lock.h"

namespace prioq::platform {

// Like the queue's list of entries: an object of its own, with no
// annotations, held by the queue under its lock.
struct Unannotated {
  int size = 0;
  int length() const { return size; }
};

struct Guarded {
  CRITICAL_SECTION lock;
  int count PRIOQ_GUARDED_BY(lock) = 0;
  int* entry PRIOQ_PT_GUARDED_BY(lock) = nullptr;
  Unannotated list PRIOQ_GUARDED_BY(lock);

  void underTheLock() PRIOQ_REQUIRES(lock) { ++count; }
};

// A guarded field read without the lock.
int ReadWithoutTheLock(Guarded& guarded) {
  return guarded.count;
}

// What a guarded pointer points to, written without the lock.
void WriteThroughWithoutTheLock(Guarded& guarded) {
  *guarded.entry = 1;
}

// A helper that needs the lock, called without it.
void CallWithoutTheLock(Guarded& guarded) {
  guarded.underTheLock();
}

// A member function of a guarded object, called without the lock.
int AskTheListWithoutTheLock(Guarded& guarded) {
  return guarded.list.length();
}

// With the lock held by the scoped guard, no finding.
int ReadUnderTheGuard(Guarded& guarded) {
  ScopedLock hold(guarded.lock);
  return guarded.count + guarded.list.length();
}

}  // namespace prioq::platform
