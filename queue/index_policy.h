// When the list keeps each of its indexes: the thresholds, and the
// decisions made from them, apart from the mechanism of keeping an index
// true (queue_list.h). The numbers are here and only here; the docs speak
// of them in words.

#ifndef PRIOQ_QUEUE_INDEX_POLICY_H_
#define PRIOQ_QUEUE_INDEX_POLICY_H_

#include "prioq.h"

namespace prioq {

struct IndexPolicy {
  // A small queue finds a push's place faster by walking its list from both
  // ends than through the run index, which also costs upkeep on every
  // indexed run that starts or ends; a large one needs the index. The gap
  // between the two bounds keeps a queue whose size hovers near one of them
  // from dropping and restarting the index over and over. Builds for tests
  // may use small bounds, so that their small queues switch between both
  // ways often; others test at these.
#if defined(PRIOQ_SMALL_THRESHOLDS)
  static constexpr std::uint32_t kRunIndexFrom = 8;
  static constexpr std::uint32_t kRunIndexBelow = 4;
#else
  static constexpr std::uint32_t kRunIndexFrom = 128;
  static constexpr std::uint32_t kRunIndexBelow = 32;
#endif
  // Likewise for the indexes by key and by value: below these sizes a walk
  // of the list finds an entry as fast as a lookup, without the upkeep; and
  // a search whose match is no further than kSearchWalk entries from the
  // head does not start an index.
#if defined(PRIOQ_SMALL_THRESHOLDS)
  static constexpr std::uint32_t kSearchIndexFrom = 8;
  static constexpr std::uint32_t kSearchIndexBelow = 4;
  static constexpr std::uint32_t kSearchWalk = 2;
#else
  static constexpr std::uint32_t kSearchIndexFrom = 64;
  static constexpr std::uint32_t kSearchIndexBelow = 16;
  static constexpr std::uint32_t kSearchWalk = 32;
#endif
  static_assert(kSearchWalk < kSearchIndexFrom, "a short walk ends inside a large queue");
  static_assert(kRunIndexBelow < kRunIndexFrom && kSearchIndexBelow < kSearchIndexFrom,
                "a gap between starting an index and dropping it");

  // Entries a word index moves into its new table at each change or
  // search of the queue while it builds or resizes one (field_index.h):
  // each entry a few cache misses, so up to about a tenth of a millisecond
  // in a queue far larger than the caches, and a move over within four
  // calls per thousand entries, long before the table needs resizing
  // again. Builds for tests move a few, so that their moves span many
  // calls.
  //
  // A new table is filled with empty buckets first, this many at each call
  // (64 KB, sixteen pages the system touches for the first time), so that
  // a million entries' table takes a few dozen calls.
#if defined(PRIOQ_SMALL_THRESHOLDS)
  static constexpr std::uint32_t kEntriesMovedPerCall = 3;
  static constexpr std::uint32_t kBucketsFilledPerCall = 8;
#else
  static constexpr std::uint32_t kEntriesMovedPerCall = 256;
  static constexpr std::uint32_t kBucketsFilledPerCall = 16384;
#endif

  // Entries a push passes at most to widen the run index's range toward
  // its place, each a cache miss or so in a queue far larger than the
  // caches: a tenth of a millisecond or so at a million entries, and a
  // queue filled in order and then pushed into anywhere is covered within
  // a few hundred pushes. A push whose place the range does not reach yet
  // walks toward it from the nearest entries known on either side, a few
  // steps, then from the nearest on each side among a sample of the
  // storage, this many slots in each block (one slot in 256): in a queue
  // whose runs are short, the walks from there meet the place within some
  // 128 steps. Builds for tests widen a few entries at a time, so that
  // the walks span many pushes.
#if defined(PRIOQ_SMALL_THRESHOLDS)
  static constexpr std::uint32_t kEntriesWidenedPerCall = 3;
#else
  static constexpr std::uint32_t kEntriesWidenedPerCall = 2048;
#endif
  static constexpr std::uint32_t kSamplesPerBlock = 4;
  static constexpr std::uint32_t kStepsBeforeSample = 32;
  // Steps each walk from a sample takes at most: beyond them the place is
  // between two long runs, and the range goes the whole way instead, once.
  static constexpr std::uint32_t kStepsFromSample = 512;

  // Entries an emptied top block of storage can wait for: a removal moves
  // this many entries out of it while the storage is sparse
  // (entry_store.h), which empties a block within half as many removals as
  // it has slots and keeps every removal short.
  static constexpr unsigned kMovesPerRemoval = 2;

  // A queue of `count` entries starts the run index once it reaches
  // kRunIndexFrom, and drops it below kRunIndexBelow.
  static constexpr bool startsRunIndex(std::uint32_t count) noexcept {
    return count >= kRunIndexFrom;
  }
  static constexpr bool dropsRunIndex(std::uint32_t count) noexcept {
    return count < kRunIndexBelow;
  }
  // A search that has walked kSearchWalk entries without a match builds its
  // index, in a queue of at least kSearchIndexFrom.
  static constexpr bool searchBuildsIndex(std::uint32_t count) noexcept {
    return count >= kSearchIndexFrom;
  }
  static constexpr bool dropsSearchIndexes(std::uint32_t count) noexcept {
    return count < kSearchIndexBelow;
  }
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_INDEX_POLICY_H_
