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
#include <functional>
#include <string>
#include <vector>

namespace prioq::testing {

// Every block the library allocates for a queue is at least this large:
// the queue itself, its storage's blocks and table, the tables of the
// indexes by key and by value (sixteen places or more) and the nodes of the
// run index. Smaller allocations would be made per entry, which the library
// never does.
constexpr std::size_t kLargeAllocationBytes = 64;

struct AllocationCounts {
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::size_t smallAllocations = 0;  // of fewer than kLargeAllocationBytes
  std::size_t lastBytes = 0;         // the size of the latest allocation
  // The heap's sizes of the blocks allocated and freed (at least what was
  // asked for): their difference is what the library holds.
  std::size_t bytesAllocated = 0;
  std::size_t bytesFreed = 0;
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
// bytes, and no other: `spared` tells one size apart, such as the storage's
// whole blocks or the run index's nodes.
class ScopedLargeAllocationFailure {
 public:
  explicit ScopedLargeAllocationFailure(std::size_t bytes, std::size_t spared = 0);
  ~ScopedLargeAllocationFailure();
  ScopedLargeAllocationFailure(const ScopedLargeAllocationFailure&) = delete;
  ScopedLargeAllocationFailure& operator=(const ScopedLargeAllocationFailure&) = delete;
};

// While alive, makes every allocation by the library on the calling thread
// fail whose size `fails` picks, and no other.
class ScopedAllocationFailureIf {
 public:
  explicit ScopedAllocationFailureIf(std::function<bool(std::size_t bytes)> fails);
  ~ScopedAllocationFailureIf();
  ScopedAllocationFailureIf(const ScopedAllocationFailureIf&) = delete;
  ScopedAllocationFailureIf& operator=(const ScopedAllocationFailureIf&) = delete;
};

// While alive, records the size of every allocation the library makes on
// the calling thread.
class ScopedAllocationLog {
 public:
  ScopedAllocationLog();
  ~ScopedAllocationLog();
  ScopedAllocationLog(const ScopedAllocationLog&) = delete;
  ScopedAllocationLog& operator=(const ScopedAllocationLog&) = delete;
  const std::vector<std::size_t>& sizes() const { return sizes_; }

 private:
  std::vector<std::size_t> sizes_;
};

#if !defined(_WIN32)
// The names of the functions libprioq.so imports.
std::vector<std::string> LibraryImports();
#endif

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
