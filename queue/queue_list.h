// The queue's entries: a doubly linked list in queue order (descending
// priority, then push order) and the indexes that keep it fast to change
// and to search, as one unit. It knows nothing of locks, limits or the
// closed state: the queue (queue_impl.h) holds it under its lock and calls
// it only from its operations.
//
// Invariants between calls:
//  * while count > 0, head..tail is one chain of exactly count entries
//    through next, and the same chain backwards through prev;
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
//  * `indexed` is set when count reaches kIndexFrom and cleared when it
//    falls below kIndexBelow, so it is set whenever count >= kIndexFrom
//    and clear whenever count < kIndexBelow;
//  * `keys` and `values`, while active, each hold every entry, in chains
//    in queue order (queue/field_index.h). Each is started by the first
//    search by its word that passes kSearchWalk entries in a queue of at
//    least kSearchIndexFrom entries, and dropped when count falls below
//    kSearchIndexBelow, so a queue never searched deep pays nothing for
//    them;
//  * `unmarked` knows where the first unmarked entry is, or where the
//    search for it starts (queue/unmarked_cursor.h).

#ifndef PRIOQ_QUEUE_QUEUE_LIST_H_
#define PRIOQ_QUEUE_QUEUE_LIST_H_

#include "prioq.h"
#include "queue/field_index.h"
#include "queue/queue_item.h"
#include "queue/run_index.h"
#include "queue/unmarked_cursor.h"
#include "queue/work_count.h"

namespace prioq {

class QueueList {
 public:
  // A small queue finds a push's place faster by walking its list from both
  // ends than through the index, which also costs upkeep on every indexed
  // run that starts or ends; a large one needs the index. The gap between
  // the two bounds keeps a queue whose size hovers near one of them from
  // dropping and restarting the index over and over. Builds for tests may
  // use small bounds, so that their small queues switch between both ways
  // often; others test at these.
#if defined(PRIOQ_SMALL_THRESHOLDS)
  static constexpr std::uint32_t kIndexFrom = 8;
  static constexpr std::uint32_t kIndexBelow = 4;
#else
  static constexpr std::uint32_t kIndexFrom = 128;
  static constexpr std::uint32_t kIndexBelow = 32;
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

  QueueList() noexcept = default;
  // Frees every entry still queued.
  ~QueueList();
  QueueList(const QueueList&) = delete;
  QueueList& operator=(const QueueList&) = delete;

  std::uint32_t count() const noexcept {
    return count_;
  }
  // The first entry in queue order; requires count() > 0.
  QueueItem* head() const noexcept {
    return head_;
  }

  // Links a new entry in at its place in queue order and counts it. False,
  // with the list unchanged, when the run index needed a node it could not
  // allocate.
  bool push(QueueItem* item) noexcept;

  // Takes a queued entry out of the list and its indexes and counts it
  // gone; the caller frees it.
  void remove(QueueItem* item) noexcept;

  // The first entry in queue order with that key or value, or null: through
  // its index, which a queue large enough starts here, or by walking.
  // The lookup is inline: with the index built, it is the whole search.
  QueueItem* findByKey(std::uint32_t key) noexcept {
    return keys_.active() ? keys_.find(key) : findByKeyWithoutIndex(key);
  }
  QueueItem* findByValue(std::uint32_t value) noexcept {
    return values_.active() ? values_.find(value) : findByValueWithoutIndex(value);
  }

  // The first unmarked entry in queue order, or null; requires count() > 0.
  QueueItem* firstUnmarked() noexcept {
    return unmarked_.first(head_);
  }
  // Marks that entry, which stays queued.
  void mark(QueueItem* item) noexcept {
    item->marked = true;
    unmarked_.marked(item);
  }

  // Asks the memory system for the entries the next removal of the head
  // will touch. A hint only.
  void prefetchForPop() const noexcept {
    if (indexed_) {
      runs_.prefetchBelowHighest();
    }
  }

  // Null when every invariant above holds; otherwise which one is broken,
  // in words. Walks every entry (queue_list_check.cc).
  const char* brokenInvariant() const noexcept;

  // Which indexes the list keeps, and the run index's nodes (spares
  // included), for the unit test of their thresholds.
  bool keepsRunIndex() const noexcept {
    return indexed_;
  }
  bool keepsKeyIndex() const noexcept {
    return keys_.active();
  }
  bool keepsValueIndex() const noexcept {
    return values_.active();
  }
  std::uint32_t runIndexNodes() const noexcept {
    return runs_.nodesAllocated();
  }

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

  // Links a new entry into the chain at its place and keeps the run index
  // true; count is not changed yet.
  bool linkIn(QueueItem* item) noexcept;

  // Links a new entry in after the tail; its priority is not above the
  // tail's. Keeps the run index true.
  void appendAtTail(QueueItem* item) noexcept;

  // Link a new entry in after the last entry whose priority is greater than
  // or equal to its own, which is at or below the head's and above the
  // tail's. The first finds the place through the run index and keeps it
  // true, and fails, changing only the index's range, when the index
  // cannot grow; the second walks the list.
  bool linkThroughIndex(QueueItem* item) noexcept;
  void linkByWalking(QueueItem* item) noexcept;

  // Grows the indexed range of runs to cover `priority`, which is at or
  // below the head's and above the tail's; false when a node could not be
  // allocated.
  bool coverInIndex(std::int32_t priority) noexcept;
  // Index the runs from the indexed range (or, with none, from the tail's
  // run) up to the head's, or from the range down to the tail's run.
  bool indexUpToHead() noexcept;
  bool indexDownToTail() noexcept;

  // Starts or ends the use of the run index.
  void startIndex() noexcept;
  void dropIndex() noexcept;
  void linkBefore(QueueItem* at, QueueItem* item) noexcept;
  void linkAfter(QueueItem* at, QueueItem* item) noexcept;

  // Brings the run index up to date for the entry about to leave the chain,
  // which is still linked. Requires `indexed`.
  void leaveRun(QueueItem* item) noexcept;

  // findByKey and findByValue while their index is not built.
  QueueItem* findByKeyWithoutIndex(std::uint32_t key) noexcept;
  QueueItem* findByValueWithoutIndex(std::uint32_t value) noexcept;

  // The first entry that satisfies `matches`, which tests for `word`, while
  // `index` is inactive: by walking, or through `index` once the walk has
  // built it. `other` may share the table budget with it.
  template <typename Index, typename Other, typename Predicate>
  QueueItem* findWithoutIndex(Index& index, const Other& other, std::uint32_t word,
                              Predicate matches) noexcept;

  // Keeps the indexes by key and by value, while the queue has either,
  // true for an entry just linked in, or about to be unlinked.
  void indexWords(QueueItem* item) noexcept;
  void unindexWords(QueueItem* item) noexcept;
  // Resizes the tables of the indexes by key and by value as count and the
  // number of them kept require.
  void fitIndexes() noexcept;

  std::uint32_t count_ = 0;
  QueueItem* head_ = nullptr;
  QueueItem* tail_ = nullptr;
  RunIndex runs_;
  bool indexed_ = false;
  KeyIndex keys_;
  ValueIndex values_;
  UnmarkedCursor unmarked_;
  PRIOQ_WORK_COUNTER
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_LIST_H_
