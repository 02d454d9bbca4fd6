// The per-queue lock: a critical section and its four calls.
//
// Windows builds use the system's critical section. Elsewhere the same four
// calls stand over a pthread mutex, so the queue code reads the same on every
// platform.
//
// On both, platform::CRITICAL_SECTION is a type of our own, so that clang's
// thread-safety analysis knows it as a lock: on Windows the system's critical
// section is its one field. Entering and leaving are where the analysis
// takes our word: it cannot see into the system's lock or pthread's, so it
// does not look into those two functions, and checks their callers against
// what they are declared to do.

#ifndef PRIOQ_PLATFORM_CRITICAL_SECTION_H_
#define PRIOQ_PLATFORM_CRITICAL_SECTION_H_

#include "platform/thread_annotations.h"

#if defined(_WIN32)

#if defined(PRIOQ_FREESTANDING)
#include "platform/kernel32.h"
#else
#include <windows.h>
#endif

namespace prioq::platform {

struct PRIOQ_CAPABILITY("critical section") CRITICAL_SECTION {
  ::CRITICAL_SECTION system;
};

inline void InitializeCriticalSection(CRITICAL_SECTION* section) noexcept {
  ::InitializeCriticalSection(&section->system);
}

inline void EnterCriticalSection(CRITICAL_SECTION* section) noexcept
    PRIOQ_ACQUIRE(section) PRIOQ_NO_THREAD_SAFETY_ANALYSIS {
  ::EnterCriticalSection(&section->system);
}

inline void LeaveCriticalSection(CRITICAL_SECTION* section) noexcept
    PRIOQ_RELEASE(section) PRIOQ_NO_THREAD_SAFETY_ANALYSIS {
  ::LeaveCriticalSection(&section->system);
}

inline void DeleteCriticalSection(CRITICAL_SECTION* section) noexcept {
  ::DeleteCriticalSection(&section->system);
}

}  // namespace prioq::platform

#else

#include <pthread.h>

namespace prioq::platform {

struct PRIOQ_CAPABILITY("critical section") CRITICAL_SECTION {
  pthread_mutex_t mutex;
};

// Like the system's critical section, the lock spins briefly before it
// sleeps: the queue holds it for tens of nanoseconds, far less than a trip
// through the kernel costs. glibc's adaptive mutex does exactly that.
//
// Such a mutex cannot fail to initialise, lock or unlock when used as the
// queue uses it (never locked twice by one thread, never destroyed while
// held), so the results are not checked.
inline void InitializeCriticalSection(CRITICAL_SECTION* section) noexcept {
#if defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
#else
  pthread_mutex_init(&section->mutex, nullptr);
#endif
}

inline void EnterCriticalSection(CRITICAL_SECTION* section) noexcept
    PRIOQ_ACQUIRE(section) PRIOQ_NO_THREAD_SAFETY_ANALYSIS {
  pthread_mutex_lock(&section->mutex);
}

inline void LeaveCriticalSection(CRITICAL_SECTION* section) noexcept
    PRIOQ_RELEASE(section) PRIOQ_NO_THREAD_SAFETY_ANALYSIS {
  pthread_mutex_unlock(&section->mutex);
}

inline void DeleteCriticalSection(CRITICAL_SECTION* section) noexcept {
  pthread_mutex_destroy(&section->mutex);
}

}  // namespace prioq::platform

#endif

#endif  // PRIOQ_PLATFORM_CRITICAL_SECTION_H_
