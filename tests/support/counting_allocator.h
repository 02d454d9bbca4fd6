// Counts the allocations the library makes and makes them fail on demand,
// in the library as built, not a copy of it:
//  * on Linux the test program replaces the global operator new and delete,
//    which the shared library binds to;
//  * on Windows the DLL carries its own C++ runtime, so the test program
//    redirects the DLL's imports of malloc and free instead.
//
// Counts and failures are per thread, so a test sees only its own calls.

#ifndef PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
#define PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_

#include <cstddef>
#include <vector>

namespace prioq::testing {

struct AllocationCounts {
  std::size_t allocations = 0;
  std::size_t frees = 0;
};

AllocationCounts CurrentAllocationCounts();

// How an injected failure shows itself to the caller of operator new.
enum class FailureKind {
  kBadAlloc,        // std::bad_alloc, as the standard allocator does
  kOtherException,  // an exception of an unrelated type
};

// The kinds this platform can inject. Through malloc only a null result,
// which the runtime's operator new turns into std::bad_alloc, is possible.
std::vector<FailureKind> InjectableFailureKinds();

// While alive, makes the calling thread's next `count` allocations fail.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(int count = 1, FailureKind kind = FailureKind::kBadAlloc);
  ~ScopedAllocationFailure();
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
