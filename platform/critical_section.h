// The per-queue lock: a critical section and its four calls.
//
// Windows builds use the system's critical section, which spins a while
// before it sleeps, as the lock word does. Elsewhere the same four
// calls stand over a lock word of our own (lock_word.h), so the queue code
// reads the same on every platform.
//
// On both, platform::CRITICAL_SECTION is a type of our own, so that clang's
// thread-safety analysis knows it as a lock: on Windows the system's critical
// section is its one field. Entering and leaving are where the analysis
// takes our word: it cannot see into the system's lock or the futex, so it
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

// How many times a thread that finds the lock taken tries it again before
// it sleeps in the kernel: a queue's lock is held for well under a
// microsecond, far less than a sleep and a wakeup cost. Measured under Wine
// with four threads sharing a queue, 1,000, 4,000 and 16,000 took up to two
// fifths off not spinning in every DLL, in runs that varied about as much,
// and none beat the others beyond that noise; the smallest wastes the least
// time when the holder is not running. (Under Wine, any spin count costs a
// single thread about a tenth: its critical section then takes a slower
// path even when the lock is free.)
constexpr DWORD kSpinCount = 1000;

// Cannot fail since Windows Vista (before it, only at exhaustion, by
// raising an exception, not by its result), so the result is not looked at.
inline void InitializeCriticalSection(CRITICAL_SECTION* section) noexcept {
  ::InitializeCriticalSectionAndSpinCount(&section->system, kSpinCount);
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

#include "platform/lock_word.h"

namespace prioq::platform {

struct PRIOQ_CAPABILITY("critical section") CRITICAL_SECTION {
  LockWord word;
};

inline void InitializeCriticalSection(CRITICAL_SECTION*) noexcept {}

inline void EnterCriticalSection(CRITICAL_SECTION* section) noexcept
    PRIOQ_ACQUIRE(section) PRIOQ_NO_THREAD_SAFETY_ANALYSIS {
  section->word.Acquire();
}

inline void LeaveCriticalSection(CRITICAL_SECTION* section) noexcept
    PRIOQ_RELEASE(section) PRIOQ_NO_THREAD_SAFETY_ANALYSIS {
  section->word.Release();
}

inline void DeleteCriticalSection(CRITICAL_SECTION*) noexcept {}

}  // namespace prioq::platform

#endif

#endif  // PRIOQ_PLATFORM_CRITICAL_SECTION_H_
