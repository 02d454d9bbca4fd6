// Allocation for a freestanding MSVC-ABI build, which has no C++ runtime:
// the declarations of the non-throwing operator new that
// platform/freestanding_runtime.cc defines over the process heap.

#ifndef PRIOQ_PLATFORM_FREESTANDING_NEW_H_
#define PRIOQ_PLATFORM_FREESTANDING_NEW_H_

#include <stddef.h>

namespace std {
struct nothrow_t {
  explicit nothrow_t() = default;
};
extern const nothrow_t nothrow;
}  // namespace std

void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
void operator delete(void* memory) noexcept;
void operator delete(void* memory, size_t bytes) noexcept;

#endif  // PRIOQ_PLATFORM_FREESTANDING_NEW_H_
