// Allocation that reports failure as a null pointer and never raises an
// exception, so that callers can turn it into E_OUTOFMEMORY.
//
// Throwing at exhaustion is not an option: the first exception a thread
// raises needs memory of its own (glibc allocates a runtime loaded with
// dlopen its thread-local data lazily, and a MinGW process has been seen to
// die unwinding at that point), and the C++ runtime's non-throwing operator
// new is itself built on the throwing one. So objects live in blocks from
// the C heap (the process heap where there is no C runtime), constructed in
// place, and go back the same way: every NewOrNull is paired with a Delete.

#ifndef PRIOQ_PLATFORM_ALLOCATE_H_
#define PRIOQ_PLATFORM_ALLOCATE_H_

#include <stddef.h>

#if defined(PRIOQ_FREESTANDING)
#include "platform/freestanding_new.h"
#include "platform/kernel32.h"
#else
#include <cstdlib>
#include <new>
#endif

namespace prioq::platform {

// Both heaps align every block for any object of up to two pointers' size.
constexpr size_t kBlockAlignment = 2 * sizeof(void*);

// A block of `bytes` bytes, or null.
inline void* AllocateBlock(size_t bytes) noexcept {
#if defined(PRIOQ_FREESTANDING)
  return HeapAlloc(GetProcessHeap(), 0, bytes);
#else
  return std::malloc(bytes);
#endif
}

// Gives back a block from AllocateBlock; null is ignored.
inline void FreeBlock(void* block) noexcept {
#if defined(PRIOQ_FREESTANDING)
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
#else
  std::free(block);
#endif
}

// Returns a value-initialised T in a block of its own, or null when the
// block could not be allocated. T's constructor must not throw.
template <typename T>
T* NewOrNull() noexcept {
  static_assert(alignof(T) <= kBlockAlignment, "the heap does not align blocks for T");
  static_assert(noexcept(T()), "a constructor that throws would leak its block");
  void* block = AllocateBlock(sizeof(T));
  if (block == nullptr) {
    return nullptr;
  }
  return new (block) T();
}

// Destroys an object made by NewOrNull and frees its block; null is ignored.
template <typename T>
void Delete(T* object) noexcept {
  if (object == nullptr) {
    return;
  }
  object->~T();
  FreeBlock(object);
}

}  // namespace prioq::platform

#endif  // PRIOQ_PLATFORM_ALLOCATE_H_
