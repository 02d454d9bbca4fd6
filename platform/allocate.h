// Allocation that reports failure as a null pointer and never raises an
// exception, so that callers can turn it into E_OUTOFMEMORY.
//
// Raising an exception when memory is exhausted can itself kill the host.
// The first exception a thread raises needs the C++ runtime's thread-local
// data; when that runtime came into the process with the library, through
// dlopen, glibc allocates the data on first use and aborts the process when
// it cannot. A 32-bit MinGW process under Wine dies of a stack overflow
// raising one. The runtime's non-throwing operator new does not help: it is
// built on the throwing one. So objects live in blocks from the C heap (the
// process heap where there is no C runtime), constructed in place, and go
// back the same way: whatever NewOrNull makes, Delete destroys.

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

// malloc and HeapAlloc both align their blocks to two pointers' size.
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

// Tells the optimiser that `block` may already have been written, so that
// it cannot fold an allocation and the filling of all of it that follows
// into one call of calloc: the library allocates through malloc alone.
inline void KeepFillApart(const void* block) noexcept {
  __asm__ __volatile__("" : : "r"(block) : "memory");
}

// Returns a default-initialised T in a block of its own, or null when the
// block could not be allocated. T's constructor must not throw, and T must
// initialise every field itself (member initialisers or its constructor).
// Value-initialising would zero the whole block first, which lets the
// optimiser replace malloc and the zeroing with one call of calloc (clang
// does), and the library would no longer allocate only through malloc.
template <typename T>
T* NewOrNull() noexcept {
  static_assert(alignof(T) <= kBlockAlignment, "the heap does not align blocks for T");
  static_assert(noexcept(T()), "a constructor that throws would leak its block");
  void* block = AllocateBlock(sizeof(T));
  if (block == nullptr) {
    return nullptr;
  }
  return new (block) T;
}

// Returns a block of `count` null pointers to T, or null when the block
// could not be allocated; FreeBlock gives it back.
template <typename T>
T** NewPointerArrayOrNull(size_t count) noexcept {
  if (count > static_cast<size_t>(-1) / sizeof(T*)) {
    return nullptr;
  }
  void* block = AllocateBlock(count * sizeof(T*));
  if (block == nullptr) {
    return nullptr;
  }
  KeepFillApart(block);
  T** pointers = static_cast<T**>(block);
  for (size_t i = 0; i < count; ++i) {
    pointers[i] = nullptr;
  }
  return pointers;
}

// Destroys an object made by NewOrNull<T>, of exactly type T, and frees its
// block; null is ignored.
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
