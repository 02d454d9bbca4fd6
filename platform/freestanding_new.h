// The C++ runtime's allocation declarations that a freestanding MSVC-ABI
// build needs, which has no C++ runtime: placement new, to construct objects
// in blocks from the process heap, and the operator delete that the
// compiler's deleting destructors name, which platform/freestanding_runtime.cc
// defines over the same heap.

#ifndef PRIOQ_PLATFORM_FREESTANDING_NEW_H_
#define PRIOQ_PLATFORM_FREESTANDING_NEW_H_

#include <stddef.h>

inline void* operator new(size_t, void* place) noexcept {
  return place;
}
void operator delete(void* memory) noexcept;
void operator delete(void* memory, size_t bytes) noexcept;

#endif  // PRIOQ_PLATFORM_FREESTANDING_NEW_H_
