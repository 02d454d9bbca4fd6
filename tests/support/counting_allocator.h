// Replaces the global operator new and delete of the test program. The
// shared library binds to the program's definitions, so these counts and
// injected failures reach the library as built, not a copy of it.
//
// Counts and failures are per thread, so a test sees only its own calls.

#ifndef PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
#define PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_

#include <cstddef>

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
