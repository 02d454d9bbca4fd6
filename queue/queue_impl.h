// The one implementation of CQueue: a doubly linked list in queue order
// (descending priority, then push order), guarded by one critical section.
//
// Invariants whenever the lock is free:
//  * while count > 0, head..tail is one chain of exactly count entries
//    through next, and the same chain backwards through prev;
//  * along the chain from head, priorities never increase, and entries of
//    equal priority stand in push order;
//  * while count == 0, head and tail are not consulted.

#ifndef PRIOQ_QUEUE_QUEUE_IMPL_H_
#define PRIOQ_QUEUE_QUEUE_IMPL_H_

#include "platform/allocate.h"
#include "platform/critical_section.h"
#include "prioq.h"
#include "queue/queue_item.h"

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

  // Links a new entry in after the last entry whose priority is greater than
  // or equal to its own. Requires count > 0.
  void linkByPriority(QueueItem* item) noexcept;
  void linkBefore(QueueItem* at, QueueItem* item) noexcept;
  void linkAfter(QueueItem* at, QueueItem* item) noexcept;

  // Takes an entry out of the chain and counts it gone; `removed` frees it.
  void unlink(QueueItem* item, RemovedItem& removed) noexcept;

  // The first entry in queue order that satisfies `matches`, or null.
  template <typename Predicate>
  QueueItem* findFirst(Predicate matches) const noexcept;

  platform::CRITICAL_SECTION lock;
  std::uint32_t maxSize;  // 0: no limit
  std::uint32_t count;
  bool closed;
  QueueItem* head;
  QueueItem* tail;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_IMPL_H_
