// Allocation that reports failure as a null pointer instead of an exception,
// so that callers can turn it into E_OUTOFMEMORY.

#ifndef PRIOQ_PLATFORM_ALLOCATE_H_
#define PRIOQ_PLATFORM_ALLOCATE_H_

#if defined(PRIOQ_FREESTANDING)
#include "platform/freestanding_new.h"
#else
#include <new>
#endif

namespace prioq::platform {

// Returns a value-initialised T, or null when the allocation failed. Only
// the allocation can fail: T's constructor must not throw.
template <typename T>
T* NewOrNull() noexcept {
#if defined(PRIOQ_FREESTANDING)
  return new (std::nothrow) T();
#else
  try {
    return new T();
  } catch (...) {
    // Any exception from the allocation, not only std::bad_alloc: a host may
    // have replaced operator new with one that throws something else.
    return nullptr;
  }
#endif
}

}  // namespace prioq::platform

#endif  // PRIOQ_PLATFORM_ALLOCATE_H_
