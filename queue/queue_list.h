// The queue's entries: a doubly linked list in queue order (descending
// priority, then push order) in the queue's own storage (entry_store.h),
// and the indexes that keep it fast to change and to search, as one unit.
// It is the mechanism: when each index exists is IndexPolicy's to say
// (index_policy.h). It knows nothing of locks, limits or the closed state:
// the queue (queue_impl.h) holds it under its lock and calls it only from
// its operations.
//
// Invariants between calls:
//  * while count > 0, head..tail is one chain of exactly count entries
//    through next, and the same chain backwards through prev; they are
//    exactly the store's used slots, and no free slot is linked;
//  * along the chain from head, priorities never increase, and entries of
//    equal priority stand in push order;
//  * while count == 0, head and tail are not consulted;
//  * while `indexed`, the runs of equal priority that `runs` holds are all
//    the runs whose priorities lie between its lowest and its highest one,
//    each by its last entry, and an entry is flagged `runIndexed` exactly
//    when it is such an entry. Runs above or below that range are left out
//    until a push needs to find its place among them; so pushes at either
//    end of the order (equal, rising or falling priorities) and pops of
//    runs outside the range never touch the index. While not `indexed`,
//    `runs` is empty;
//  * `indexed` is set when IndexPolicy::startsRunIndex(count) and cleared
//    when IndexPolicy::dropsRunIndex(count), so it is set whenever the
//    first holds and clear whenever the second does;
//  * `keys` and `values`, while active, each hold every entry, in chains
//    in queue order, in one table or, while moving into a new one, in the
//    new table up to its frontier and the old one (or none) from there
//    (queue/field_index.h). Each is started by the first
//    search by its word that passes IndexPolicy::kSearchWalk entries in a
//    queue where IndexPolicy::searchBuildsIndex(count), and dropped when
//    IndexPolicy::dropsSearchIndexes(count), so a queue never searched deep
//    pays nothing for them;
//  * `unmarked` knows where the first unmarked entry is, or where the
//    search for it starts (queue/unmarked_cursor.h);
//  * every place that names an entry (the list's links, head and tail, the
//    run index, the chains and buckets, the cursor) is the list's: so the
//    list can let the store move an entry (relocate) and rewrite them all.

#ifndef PRIOQ_QUEUE_QUEUE_LIST_H_
#define PRIOQ_QUEUE_QUEUE_LIST_H_

#include <stddef.h>

#include "prioq.h"
#include "queue/entry_store.h"
#include "queue/field_index.h"
#include "queue/index_policy.h"
#include "queue/queue_item.h"
#include "queue/run_index.h"
#include "queue/unmarked_cursor.h"
#include "queue/work_count.h"

namespace prioq {

class QueueList {
 public:
  // The run index's freed nodes wait with the storage's blocks for the end
  // of the lock.
  QueueList() noexcept : keys_(store_), values_(store_), unmarked_(store_) {
    runs_.releaseBlocksThrough(BlockRelease(
        [](void* store, void* block) noexcept { static_cast<EntryStore*>(store)->giveBack(block); },
        &store_));
  }
  QueueList(const QueueList&) = delete;
  QueueList& operator=(const QueueList&) = delete;

  std::uint32_t count() const noexcept { return count_; }
  // The first entry in queue order; requires count() > 0.
  EntryId head() const noexcept { return head_; }
  // The entry at a queued place.
  const QueueItem& at(EntryId id) const noexcept { return store_[id]; }

  // Stores a new entry with these words and links it in at its place in
  // queue order. kNoEntry, with the list unchanged, when the storage or the
  // run index needed memory it could not allocate.
  EntryId push(std::uint32_t key, std::uint32_t value, std::int32_t priority) noexcept;

  // Takes a queued entry out of the list and its indexes and frees its
  // slot; the storage may then move entries (any place held before the
  // call may name another entry after it) and give back blocks, which
  // takeReleased() hands out.
  void remove(EntryId item) noexcept;

  // The first entry in queue order with that key or value, or none:
  // through its index, which a queue large enough starts here, or by
  // walking. The lookup is inline: with the index built, it is the whole
  // search.
  // While its index moves its entries into a new table, a search moves a
  // few more first.
  EntryId findByKey(std::uint32_t key) noexcept {
    if (!keys_.active()) {
      return findByKeyWithoutIndex(key);
    }
    return keys_.moving() ? findByKeyWhileMoving(key) : keys_.find(key);
  }
  EntryId findByValue(std::uint32_t value) noexcept {
    if (!values_.active()) {
      return findByValueWithoutIndex(value);
    }
    return values_.moving() ? findByValueWhileMoving(value) : values_.find(value);
  }

  // The first unmarked entry in queue order, or none; requires count() > 0.
  EntryId firstUnmarked() noexcept { return unmarked_.first(head_); }
  // Marks that entry, which stays queued.
  void mark(EntryId item) noexcept {
    store_[item].marked = true;
    unmarked_.marked(item);
  }

  // Asks the memory system for the entries the next removal of the head
  // will touch. A hint only.
  void prefetchForPop() const noexcept {
    if (indexed_) {
      prefetchEntry(runs_.runBelowHighest(1));
      prefetchEntry(runs_.runBelowHighest(2));
    }
  }

  // The storage's blocks given back since the last call, to be freed once
  // the queue's lock is released, and whether there are any.
  void takeReleased(void* (&blocks)[EntryStore::kMostReleased]) noexcept {
    store_.takeReleased(blocks);
  }
  bool releasedAny() const noexcept { return store_.releasedAny(); }

  // Null when every invariant above holds; otherwise which one is broken,
  // in words. Walks every entry (queue_list_check.cc).
  const char* brokenInvariant() const noexcept;

  // Which indexes the list keeps, its run index's nodes (spares included)
  // and the heap bytes it holds, for the unit tests of the thresholds and
  // the memory rules.
  bool keepsRunIndex() const noexcept { return indexed_; }
  bool keepsKeyIndex() const noexcept { return keys_.active(); }
  bool keepsValueIndex() const noexcept { return values_.active(); }
  bool movesIndexEntries() const noexcept { return keys_.moving() || values_.moving(); }
  std::uint32_t runIndexNodes() const noexcept { return runs_.nodesAllocated(); }
  size_t storageBytes() const noexcept { return store_.bytesAllocated(); }

#if defined(PRIOQ_COUNT_WORK)
  // What the list and its indexes have done since it was made
  // (queue/work_count.h).
  WorkCount work() const noexcept {
    WorkCount total = work_;
    total += keys_.work();
    total += values_.work();
    total += unmarked_.work();
    return total;
  }
#endif

 private:
  // The unit test reaches inside to plant faults for the self-check
  // (queue/queue_list_test.cc).
  friend struct QueueListProbe;

  QueueItem& entry(EntryId id) noexcept {
    return store_[id];
  }
  void prefetchEntry(EntryId id) const noexcept {
    if (id != kNoEntry) {
      __builtin_prefetch(&store_[id], 1);
    }
  }

  // Links a new entry into the chain at its place and keeps the run index
  // true; count is not changed yet.
  [[gnu::always_inline]] inline bool linkIn(EntryId item) noexcept;

  // Links a new entry in after the tail; its priority is not above the
  // tail's. Keeps the run index true.
  [[gnu::always_inline]] inline void appendAtTail(EntryId item) noexcept;

  // Link a new entry in after the last entry whose priority is greater than
  // or equal to its own, which is at or below the head's and above the
  // tail's. The first finds the place through the run index and keeps it
  // true, and fails, changing only the index's range, when the index
  // cannot grow; the second walks the list.
  bool linkThroughIndex(EntryId item) noexcept;
  void linkByWalking(EntryId item) noexcept;
  // Links a new entry whose place the run index's range does not reach, or
  // returns false, changing nothing, when the walks to it are long.
  bool linkBeyondRange(EntryId item) noexcept;

  // How far a push's walk widened the run index's range: to its place, or
  // as far as one call walks (IndexPolicy::kEntriesWidenedPerCall), or as
  // far as the nodes that could be allocated.
  enum class Cover { kPlace, kShort, kNoNode };
  // Grows the indexed range of runs toward `priority`, which is at or
  // below the head's and above the tail's.
  // A widening's walk passes at most `most` entries and the rest of a run
  // (kWholeWay: no limit).
  static constexpr std::uint32_t kWholeWay = UINT32_MAX;
  Cover coverInIndex(std::int32_t priority, std::uint32_t most) noexcept;
  // Index the runs from the indexed range (or, with none, from the tail's
  // run) up to the first at or above `priority`, or the head's; or from the
  // range down to the last at or above it, or to the tail's run.
  Cover indexUpTo(std::int32_t priority, std::uint32_t most) noexcept;
  Cover indexDownTo(std::int32_t priority, std::uint32_t most) noexcept;
  // With no run indexed: whether the place of `priority` is nearer the
  // head than the tail; and the first range, the head's run.
  bool headIsNearer(std::int32_t priority) const noexcept;
  bool indexHeadRun() noexcept;
  // Moves `above` (at or above `priority`) and `below` (below it) to the
  // entries of a sample of the storage nearest to the place of `priority`
  // on each side, where they are nearer; `pushed`, in storage but not yet
  // in the list, is none of them.
  void nearestSamples(std::int32_t priority, EntryId pushed, EntryId& above,
                      EntryId& below) const noexcept;
  // Adds the run that `item` ends to the run index, above every indexed
  // run, and flags it. Or the runs that `ends` end, flagged already, in the
  // order a walk met them: above every indexed run (`above`), lowest first,
  // or below every one, highest first; the flags of those that did not go
  // in are cleared again.
  bool indexRunAbove(EntryId item) noexcept;
  bool indexRuns(bool above, const std::int32_t* priorities, const RunIndex::Run* ends,
                 unsigned count) noexcept;
  // The run index keeps `item` for its priority in place of `ended`.
  [[gnu::always_inline]] inline void passRunEnd(EntryId ended, EntryId item) noexcept;

  // The steps of a push and a removal above are always inlined into them:
  // called, each would cost more than its own work in a small queue.

  // Starts or ends the use of the run index.
  void startIndex() noexcept;
  void dropIndex() noexcept;
  [[gnu::always_inline]] inline void linkBefore(EntryId at, EntryId item) noexcept;
  [[gnu::always_inline]] inline void linkAfter(EntryId at, EntryId item) noexcept;
  [[gnu::always_inline]] inline void unlink(EntryId item) noexcept;

  // Brings the run index up to date for the entry about to leave the chain,
  // which is still linked. Requires `indexed`.
  [[gnu::always_inline]] inline void leaveRun(EntryId item) noexcept;

  // After a removal: lets the store move entries out of storage the
  // removals have left sparse, and give it back.
  void compact() noexcept;
  // The entry at `from` has been copied to `to`: every place that named
  // `from` names `to` from now on.
  void relocate(EntryId from, EntryId to) noexcept;

  // findByKey and findByValue while their index is not built, and while it
  // moves its entries into a new table.
  EntryId findByKeyWithoutIndex(std::uint32_t key) noexcept;
  EntryId findByValueWithoutIndex(std::uint32_t value) noexcept;
  EntryId findByKeyWhileMoving(std::uint32_t key) noexcept;
  EntryId findByValueWhileMoving(std::uint32_t value) noexcept;

  // The first entry that satisfies `matches`, which tests for `word`, while
  // `index` is inactive: by walking, or through `index` once the walk has
  // built it. `other` may share the table budget with it.
  template <typename Index, typename Other, typename Predicate>
  EntryId findWithoutIndex(Index& index, Other& other, std::uint32_t word,
                           Predicate matches) noexcept;

  // Keeps the indexes by key and by value, while the queue has either,
  // true for an entry just linked in, or about to be unlinked.
  [[gnu::always_inline]] inline void indexWords(EntryId item) noexcept;
  [[gnu::always_inline]] inline void unindexWords(EntryId item) noexcept;
  // The upkeep of the indexes by key and by value after a change: each
  // that moves its entries into a new table moves
  // IndexPolicy::kEntriesMovedPerCall more, and each other resizes its
  // table as count and the number of indexes kept require.
  void keepIndexesUp() noexcept;
  // Drops the indexes by key and by value.
  void dropSearchIndexes() noexcept;

  // First, so that it is made before and destroyed after everything that
  // names its entries.
  EntryStore store_;
  std::uint32_t count_ = 0;
  EntryId head_ = kNoEntry;
  EntryId tail_ = kNoEntry;
  RunIndex runs_;
  bool indexed_ = false;
  KeyIndex keys_;
  ValueIndex values_;
  UnmarkedCursor unmarked_;
  PRIOQ_WORK_COUNTER
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_LIST_H_
