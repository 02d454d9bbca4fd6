#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace prioq::testing {
namespace {

struct ThreadAllocatorState {
  AllocationCounts counts;
  int failuresLeft = 0;
  FailureKind failureKind = FailureKind::kBadAlloc;
};

ThreadAllocatorState& State() {
  thread_local ThreadAllocatorState state;
  return state;
}

struct InjectedFailure {};

void* Allocate(std::size_t size) {
  ThreadAllocatorState& state = State();
  if (state.failuresLeft > 0) {
    --state.failuresLeft;
    if (state.failureKind == FailureKind::kBadAlloc) throw std::bad_alloc();
    throw InjectedFailure{};
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  ++state.counts.allocations;
  return memory;
}

void Free(void* memory) noexcept {
  if (memory == nullptr) return;
  ++State().counts.frees;
  std::free(memory);
}

}  // namespace

AllocationCounts CurrentAllocationCounts() {
  return State().counts;
}

std::vector<FailureKind> InjectableFailureKinds() {
  return {FailureKind::kBadAlloc, FailureKind::kOtherException};
}

ScopedAllocationFailure::ScopedAllocationFailure(int count, FailureKind kind) {
  State().failuresLeft = count;
  State().failureKind = kind;
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
  State().failuresLeft = 0;
}

}  // namespace prioq::testing

void* operator new(std::size_t size) {
  return prioq::testing::Allocate(size);
}
void* operator new[](std::size_t size) {
  return prioq::testing::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return prioq::testing::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept {
  prioq::testing::Free(memory);
}
void operator delete[](void* memory) noexcept {
  prioq::testing::Free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  prioq::testing::Free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  prioq::testing::Free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  prioq::testing::Free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  prioq::testing::Free(memory);
}
