// Counts the allocations the library makes and makes them fail on demand,
// in the library as built, not a copy of it. The library allocates with
// malloc and frees with free, so the test program redirects the library's
// imports of those two (on Linux its relocation slots, on Windows its import
// address table, the DLL's own C++ runtime included). On Linux the global
// operator new and delete count too, so that an allocation through the C++
// runtime would show.
//
// Counts and failures are per thread, so a test sees only its own calls.

#ifndef PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
#define PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_

#include <cstddef>
#include <string>
#include <vector>

namespace prioq::testing {

// An entry (32 bytes with 32-bit pointers, 48 with 64-bit ones) is under
// this size; the tables of the indexes by key and by value (sixteen
// pointers or more) and the nodes of the run index are at least this large.
constexpr std::size_t kLargeAllocationBytes = 64;

struct AllocationCounts {
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::size_t smallAllocations = 0;  // of fewer than kLargeAllocationBytes: entries
  std::size_t lastBytes = 0;         // the size of the latest allocation
};

AllocationCounts CurrentAllocationCounts();

// While alive, makes the library's next `count` allocations on the calling
// thread fail: malloc returns null, as it does when memory is exhausted.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(int count = 1);
  ~ScopedAllocationFailure();
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

// While alive, makes every allocation of at least `bytes` bytes by the
// library on the calling thread fail, except those of exactly `spared`
// bytes, and no other: larger than an entry, these are the tables of the
// queue's indexes and the run index's nodes, which `spared` can tell apart.
class ScopedLargeAllocationFailure {
 public:
  explicit ScopedLargeAllocationFailure(std::size_t bytes, std::size_t spared = 0);
  ~ScopedLargeAllocationFailure();
  ScopedLargeAllocationFailure(const ScopedLargeAllocationFailure&) = delete;
  ScopedLargeAllocationFailure& operator=(const ScopedLargeAllocationFailure&) = delete;
};

#if !defined(_WIN32)
// The names of the functions libprioq.so imports.
std::vector<std::string> LibraryImports();
#endif

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
