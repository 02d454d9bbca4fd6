// The one implementation of CQueue: a doubly linked list in queue order
// (descending priority, then push order), guarded by one critical section.
//
// Invariants whenever the lock is free:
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

#ifndef PRIOQ_QUEUE_QUEUE_IMPL_H_
#define PRIOQ_QUEUE_QUEUE_IMPL_H_

#include "platform/allocate.h"
#include "platform/critical_section.h"
#include "platform/scoped_lock.h"
#include "platform/thread_annotations.h"
#include "prioq.h"
#include "queue/field_index.h"
#include "queue/queue_item.h"
#include "queue/run_index.h"
#include "queue/unmarked_cursor.h"

namespace prioq {

// True when Push must answer E_QUEUE_FULL. Besides the host's limit, a queue
// never holds more entries than its 32-bit count can number.
constexpr bool IsAtLimit(std::uint32_t count, std::uint32_t maxSize) noexcept {
  return (maxSize != 0 && count >= maxSize) || count == UINT32_MAX;
}

// A queue never counts past its 32-bit counter, limit or no limit.
static_assert(!IsAtLimit(0, 0));
static_assert(!IsAtLimit(UINT32_MAX - 1, 0));
static_assert(IsAtLimit(UINT32_MAX, 0));
static_assert(IsAtLimit(2, 2) && IsAtLimit(3, 2) && !IsAtLimit(1, 2));
static_assert(IsAtLimit(UINT32_MAX, UINT32_MAX) && !IsAtLimit(UINT32_MAX - 1, UINT32_MAX));

class CQueueImpl final : public CQueue {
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

  // Neither takes the lock. The constructor runs before the queue is
  // shared; the destructor is the host's last call on it (DeleteQueue), so
  // no other thread can be inside an operation. clang's thread-safety
  // analysis does not look into constructors or destructors; the destructor
  // is marked all the same, because it reads the fields and checks the
  // invariants without the lock on purpose.
  CQueueImpl() noexcept;
  ~CQueueImpl() override PRIOQ_NO_THREAD_SAFETY_ANALYSIS;

  // Each operation takes the lock on entry and releases it on return, and
  // none calls another under it.
  HRESULT Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) noexcept
      PRIOQ_EXCLUDES(lock) override;
  HRESULT Pop(std::uint32_t* pValue) noexcept PRIOQ_EXCLUDES(lock) override;
  HRESULT PopByKey(std::uint32_t key, std::uint32_t* pValue) noexcept PRIOQ_EXCLUDES(lock) override;
  void SetMaxSize(std::uint32_t newMaxSize) noexcept PRIOQ_EXCLUDES(lock) override;
  std::uint32_t GetMaxSize() noexcept PRIOQ_EXCLUDES(lock) override;
  bool IsEmpty() noexcept PRIOQ_EXCLUDES(lock) override;
  HRESULT RemoveByValue(std::uint32_t value) noexcept PRIOQ_EXCLUDES(lock) override;
  HRESULT MarkNext(std::uint32_t* pValue) noexcept PRIOQ_EXCLUDES(lock) override;
  HRESULT PopNextUnmarked(std::uint32_t* pValue) noexcept PRIOQ_EXCLUDES(lock) override;
  HRESULT PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) noexcept
      PRIOQ_EXCLUDES(lock) override;
  void Close() noexcept PRIOQ_EXCLUDES(lock) override;

  // DeleteQueue destroys a queue through CQueue's virtual destructor; the
  // deleting destructor then gives the block back to the heap that
  // platform::NewOrNull took it from, not to the C++ runtime's.
  static void operator delete(void* block) noexcept {
    platform::FreeBlock(block);
  }

 private:
  // Frees, when the operation returns and after its lock is released, the
  // entry it removed, or the one a refused Push allocated: freeing needs no
  // queue state, so it is kept out of the time the lock is held.
  class ItemToFree {
   public:
    ItemToFree() = default;
    ~ItemToFree() { platform::Delete(item_); }
    ItemToFree(const ItemToFree&) = delete;
    ItemToFree& operator=(const ItemToFree&) = delete;
    void hold(QueueItem* item) noexcept { item_ = item; }
    // The entry went into the queue after all.
    void release() noexcept { item_ = nullptr; }

   private:
    QueueItem* item_ = nullptr;
  };

  // In builds with invariant checks, checks every invariant when the
  // operation returns, still under its lock, and aborts on a violation.
  // Made right after the lock is taken, and destroyed before it is given
  // back (which the analysis takes on trust: it does not look into
  // constructors or destructors).
  class InvariantCheck {
   public:
#if defined(PRIOQ_CHECK_INVARIANTS)
    explicit InvariantCheck(const CQueueImpl& queue) noexcept PRIOQ_REQUIRES(queue.lock)
        : queue_(queue) {}
    ~InvariantCheck() {
      queue_.checkInvariants();
    }
#else
    explicit InvariantCheck([[maybe_unused]] const CQueueImpl& queue) noexcept
        PRIOQ_REQUIRES(queue.lock) {}
#endif
    InvariantCheck(const InvariantCheck&) = delete;
    InvariantCheck& operator=(const InvariantCheck&) = delete;

#if defined(PRIOQ_CHECK_INVARIANTS)
   private:
    const CQueueImpl& queue_;
#endif
  };

  // One operation's time with the lock: takes it when made; when the
  // operation returns, checks the invariants (in builds with the check)
  // while the lock is still held, releases it, and only then frees the
  // entry the operation removed or refused, if any. Members are destroyed in the
  // reverse of their order, which is that order. Every operation makes one
  // first, after only the argument tests that come before the lock and
  // Push's allocation.
  class PRIOQ_SCOPED_CAPABILITY Locked {
   public:
    explicit Locked(CQueueImpl& queue) noexcept PRIOQ_ACQUIRE(queue.lock)
        : guard_(queue.lock), check_(queue) {}
    ~Locked() PRIOQ_RELEASE() {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ItemToFree& toFree() noexcept { return toFree_; }

   private:
    ItemToFree toFree_;
    platform::ScopedLock guard_;
    InvariantCheck check_;
  };

  // The helpers below run only with the lock held, inside an operation.

  // Aborts unless the list and the run index agree with every invariant.
  void checkInvariants() const noexcept PRIOQ_REQUIRES(lock);

  // Links a new entry into the list in queue order and keeps the run index
  // true; count is not changed yet. False, with the list unchanged, when
  // the run index needed a node it could not allocate.
  bool linkIn(QueueItem* item) noexcept PRIOQ_REQUIRES(lock);

  // Links a new entry in after the tail; its priority is not above the
  // tail's. Keeps the run index true.
  void appendAtTail(QueueItem* item) noexcept PRIOQ_REQUIRES(lock);

  // Link a new entry in after the last entry whose priority is greater than
  // or equal to its own, which is at or below the head's and above the
  // tail's. The first finds the place through the run index and keeps it
  // true, and fails, changing only the index's range, when the index
  // cannot grow; the second walks the list.
  bool linkThroughIndex(QueueItem* item) noexcept PRIOQ_REQUIRES(lock);
  void linkByWalking(QueueItem* item) noexcept PRIOQ_REQUIRES(lock);

  // Grows the indexed range of runs to cover `priority`, which is at or
  // below the head's and above the tail's; false when a node could not be
  // allocated.
  bool coverInIndex(std::int32_t priority) noexcept PRIOQ_REQUIRES(lock);
  // Index the runs from the indexed range (or, with none, from the tail's
  // run) up to the head's, or from the range down to the tail's run.
  bool indexUpToHead() noexcept PRIOQ_REQUIRES(lock);
  bool indexDownToTail() noexcept PRIOQ_REQUIRES(lock);

  // Starts or ends the use of the run index.
  void startIndex() noexcept PRIOQ_REQUIRES(lock);
  void dropIndex() noexcept PRIOQ_REQUIRES(lock);
  void linkBefore(QueueItem* at, QueueItem* item) noexcept PRIOQ_REQUIRES(lock);
  void linkAfter(QueueItem* at, QueueItem* item) noexcept PRIOQ_REQUIRES(lock);

  // Takes an entry out of the chain and the run index and counts it gone;
  // `toFree` frees it.
  void unlink(QueueItem* item, ItemToFree& toFree) noexcept PRIOQ_REQUIRES(lock);

  // Brings the run index up to date for the entry about to leave the chain,
  // which is still linked. Requires `indexed`.
  void leaveRun(QueueItem* item) noexcept PRIOQ_REQUIRES(lock);

  // The first entry in queue order with that key or value, or null: through
  // its index, which a queue large enough starts here, or by walking.
  QueueItem* findByKey(std::uint32_t key) noexcept PRIOQ_REQUIRES(lock);
  QueueItem* findByValue(std::uint32_t value) noexcept PRIOQ_REQUIRES(lock);
  // The first entry that satisfies `matches`, which tests for `word`:
  // through `index`, which `other` may share the table budget with.
  template <typename Index, typename Other, typename Predicate>
  QueueItem* findThrough(Index& index, const Other& other, std::uint32_t word,
                         Predicate matches) noexcept PRIOQ_REQUIRES(lock);

  // Keeps the indexes by key and by value, while the queue has either,
  // true for an entry just linked in, or about to be unlinked.
  void indexWords(QueueItem* item) noexcept PRIOQ_REQUIRES(lock);
  void unindexWords(QueueItem* item) noexcept PRIOQ_REQUIRES(lock);
  // Resizes the tables of the indexes by key and by value as count and the
  // number of them kept require.
  void fitIndexes() noexcept PRIOQ_REQUIRES(lock);

  // The queue's one lock. It guards every field below and, through them,
  // every entry of the queue. The thread-safety analysis checks every use of
  // these fields and of the entries head and tail point to. It cannot check
  // the other entries: a link is a plain pointer in an entry, which cannot
  // name the lock of the queue that holds it. What it does check is that
  // head, tail and the run index, where every way to an entry starts, are
  // read only under the lock; that no pointer to an entry is used after the
  // lock is released rests on the code (ItemToFree keeps one past it on
  // purpose, to free an entry no longer in the queue).
  platform::CRITICAL_SECTION lock;
  std::uint32_t maxSize PRIOQ_GUARDED_BY(lock);  // guarded by lock; 0: no limit
  std::uint32_t count PRIOQ_GUARDED_BY(lock);    // guarded by lock
  bool closed PRIOQ_GUARDED_BY(lock);            // guarded by lock
  // Both guarded by lock, and so are the entries they point to.
  QueueItem* head PRIOQ_GUARDED_BY(lock) PRIOQ_PT_GUARDED_BY(lock);
  QueueItem* tail PRIOQ_GUARDED_BY(lock) PRIOQ_PT_GUARDED_BY(lock);
  RunIndex runs PRIOQ_GUARDED_BY(lock);            // guarded by lock, and so are its nodes
  bool indexed PRIOQ_GUARDED_BY(lock);             // guarded by lock
  KeyIndex keys PRIOQ_GUARDED_BY(lock);            // guarded by lock, and so is its table
  ValueIndex values PRIOQ_GUARDED_BY(lock);        // guarded by lock, and so is its table
  UnmarkedCursor unmarked PRIOQ_GUARDED_BY(lock);  // guarded by lock
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_IMPL_H_
