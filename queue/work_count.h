// The work the queue's units do, counted in the builds of their unit tests
// (PRIOQ_COUNT_WORK) so that a test can bound it: a fault that only makes
// an operation walk thousands of entries, or rebuild a table every time,
// gives right answers and fails nothing else. Bounds on these counts, not
// on time, are what the tests assert.
//
// The library itself is never built with the count: there, a unit holds no
// counter and counting compiles to nothing.

#ifndef PRIOQ_QUEUE_WORK_COUNT_H_
#define PRIOQ_QUEUE_WORK_COUNT_H_

#if defined(PRIOQ_COUNT_WORK)

#include <cstdint>

namespace prioq {

struct WorkCount {
  // Entries of the list a walk stepped past: searches by key or value
  // without their index, a push's walk to its place, the walks that widen
  // the run index's range, the search for the first unmarked entry and the
  // word indexes' walks back along the list.
  std::uint64_t entriesPassed = 0;
  // Members of a word index's chain a walk stepped past.
  std::uint64_t chainMembersPassed = 0;
  // Tables the word indexes started moving every entry into: at their
  // start and at every resize.
  std::uint64_t tablesBuilt = 0;
  // Entries a word index moved into its new table, a few at each call.
  std::uint64_t entriesMovedIntoTable = 0;
  // Slots a word index's scan of the storage read, while its first table
  // was still being built.
  std::uint64_t slotsScanned = 0;
  // Entries the storage moved, whose places the list rewrote.
  std::uint64_t entriesMoved = 0;
  // Entries read as a sample of the storage, for a start near a push's
  // place beyond the run index's range.
  std::uint64_t entriesSampled = 0;

  WorkCount& operator+=(const WorkCount& other) noexcept {
    entriesPassed += other.entriesPassed;
    chainMembersPassed += other.chainMembersPassed;
    tablesBuilt += other.tablesBuilt;
    entriesMovedIntoTable += other.entriesMovedIntoTable;
    slotsScanned += other.slotsScanned;
    entriesMoved += other.entriesMoved;
    entriesSampled += other.entriesSampled;
    return *this;
  }
};

}  // namespace prioq

// A unit that counts declares PRIOQ_WORK_COUNTER among its members and adds
// to it with PRIOQ_COUNT(field, n), in const members too.
#define PRIOQ_WORK_COUNTER mutable ::prioq::WorkCount work_;
#define PRIOQ_COUNT(field, n) (work_.field += (n))

#else  // the library: no count, nothing held for it
#define PRIOQ_WORK_COUNTER
#define PRIOQ_COUNT(field, n) static_cast<void>(0)
#endif

#endif  // PRIOQ_QUEUE_WORK_COUNT_H_
