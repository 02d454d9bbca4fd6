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
//    the runs whose priorities lie between its lowest and its highest node,
//    each by its last entry, and an entry is flagged `runIndexed` exactly
//    when it is such a node. Runs above or below that range are left out
//    until a push needs to find its place among them; so pushes at either
//    end of the order (equal, rising or falling priorities) and pops of
//    runs outside the range never touch the index. While not `indexed`,
//    `runs` is empty;
//  * `indexed` is set when count reaches kIndexFrom and cleared when it
//    falls below kIndexBelow, so it is set whenever count >= kIndexFrom
//    and clear whenever count < kIndexBelow.

#ifndef PRIOQ_QUEUE_QUEUE_IMPL_H_
#define PRIOQ_QUEUE_QUEUE_IMPL_H_

#include "platform/allocate.h"
#include "platform/critical_section.h"
#include "prioq.h"
#include "queue/queue_item.h"
#include "queue/run_index.h"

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
  // dropping and restarting the index over and over. Test builds use small
  // bounds, so that their small queues switch between both ways often.
#if defined(PRIOQ_CHECK_INVARIANTS)
  static constexpr std::uint32_t kIndexFrom = 8;
  static constexpr std::uint32_t kIndexBelow = 4;
#else
  static constexpr std::uint32_t kIndexFrom = 128;
  static constexpr std::uint32_t kIndexBelow = 32;
#endif

  CQueueImpl() noexcept;
  ~CQueueImpl() override;

  HRESULT Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) noexcept override;
  HRESULT Pop(std::uint32_t* pValue) noexcept override;
  HRESULT PopByKey(std::uint32_t key, std::uint32_t* pValue) noexcept override;
  void SetMaxSize(std::uint32_t newMaxSize) noexcept override;
  std::uint32_t GetMaxSize() noexcept override;
  bool IsEmpty() noexcept override;
  HRESULT RemoveByValue(std::uint32_t value) noexcept override;
  HRESULT MarkNext(std::uint32_t* pValue) noexcept override;
  HRESULT PopNextUnmarked(std::uint32_t* pValue) noexcept override;
  HRESULT PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) noexcept override;
  void Close() noexcept override;

  // DeleteQueue destroys a queue through CQueue's virtual destructor; the
  // deleting destructor then gives the block back to the heap that
  // platform::NewOrNull took it from, not to the C++ runtime's.
  static void operator delete(void* block) noexcept { platform::FreeBlock(block); }

 private:
  // Frees, when the operation returns and after its lock is released, the
  // entry it removed: freeing needs no queue state, so it is kept out of
  // the time the lock is held. Declared before the operation's ScopedLock.
  class RemovedItem {
   public:
    RemovedItem() = default;
    ~RemovedItem() { platform::Delete(item_); }
    RemovedItem(const RemovedItem&) = delete;
    RemovedItem& operator=(const RemovedItem&) = delete;
    void hold(QueueItem* item) noexcept { item_ = item; }

   private:
    QueueItem* item_ = nullptr;
  };

  // In builds with invariant checks, checks every invariant when the
  // operation returns, still under its lock, and aborts on a violation.
  // Declared right after the operation's ScopedLock.
  class InvariantCheck {
   public:
#if defined(PRIOQ_CHECK_INVARIANTS)
    explicit InvariantCheck(const CQueueImpl& queue) noexcept : queue_(queue) {}
    ~InvariantCheck() {
      queue_.checkInvariants();
    }
#else
    explicit InvariantCheck(const CQueueImpl&) noexcept {}
#endif
    InvariantCheck(const InvariantCheck&) = delete;
    InvariantCheck& operator=(const InvariantCheck&) = delete;

#if defined(PRIOQ_CHECK_INVARIANTS)
   private:
    const CQueueImpl& queue_;
#endif
  };

  // Aborts unless the list and the run index agree with every invariant.
  void checkInvariants() const noexcept;

  // Links a new entry in after the tail; its priority is not above the
  // tail's. Keeps the run index true.
  void appendAtTail(QueueItem* item) noexcept;

  // Link a new entry in after the last entry whose priority is greater than
  // or equal to its own, which is at or below the head's and above the
  // tail's. The first finds the place through the run index and keeps it
  // true; the second walks the list.
  void linkThroughIndex(QueueItem* item) noexcept;
  void linkByWalking(QueueItem* item) noexcept;

  // Grows the indexed range of runs to cover `priority`, which is at or
  // below the head's and above the tail's.
  void coverInIndex(std::int32_t priority) noexcept;
  // Index the runs from the head's down to the indexed range (or, with
  // none, to the tail's run), or from the range down to the tail's run.
  void indexFromHead() noexcept;
  void indexDownToTail() noexcept;

  // Starts or ends the use of the run index.
  void startIndex() noexcept;
  void dropIndex() noexcept;
  void linkBefore(QueueItem* at, QueueItem* item) noexcept;
  void linkAfter(QueueItem* at, QueueItem* item) noexcept;

  // Takes an entry out of the chain and the run index and counts it gone;
  // `removed` frees it.
  void unlink(QueueItem* item, RemovedItem& removed) noexcept;

  // Brings the run index up to date for the entry about to leave the chain,
  // which is still linked. Requires `indexed`.
  void leaveRun(QueueItem* item) noexcept;

  // The first entry in queue order that satisfies `matches`, or null.
  template <typename Predicate>
  QueueItem* findFirst(Predicate matches) const noexcept;

  platform::CRITICAL_SECTION lock;
  std::uint32_t maxSize;  // 0: no limit
  std::uint32_t count;
  bool closed;
  QueueItem* head;
  QueueItem* tail;
  RunIndex runs;
  bool indexed;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_IMPL_H_
