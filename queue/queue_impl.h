// The one implementation of CQueue: the queue's entries and their storage
// (queue_list.h), its limit and its closed state, guarded by one critical
// section. Its
// operations (queue_impl.cc) keep the order in which their contracts test
// their conditions; what the entries need to stay in order and fast to
// find is the list's business.
//
// Invariants whenever the lock is free: those of the list, which the
// structural self-check tests after every operation in checked builds
// (PRIOQ_CHECK_INVARIANTS: the asan and fuzz presets, and the checked copy
// of the queue that the tests of every preset drive; queue_list_check.cc).
// The limit and the closed state are plain values:
// a limit below the count only refuses pushes until removals bring the
// count below it.

#ifndef PRIOQ_QUEUE_QUEUE_IMPL_H_
#define PRIOQ_QUEUE_QUEUE_IMPL_H_

#include "platform/allocate.h"
#include "platform/critical_section.h"
#include "platform/scoped_lock.h"
#include "platform/thread_annotations.h"
#include "prioq.h"
#include "queue/queue_item.h"
#include "queue/queue_list.h"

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
  // The test that a broken invariant stops a checked build breaks the list
  // through this (queue/queue_invariants_test.cc).
  friend struct QueueImplProbe;

 public:
  // Neither takes the lock. The constructor runs before the queue is
  // shared; the destructor is the host's last call on it (DeleteQueue), so
  // no other thread can be inside an operation. clang's thread-safety
  // analysis does not look into constructors or destructors; the destructor
  // is marked all the same, because it checks the invariants without the
  // lock on purpose.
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
  static void operator delete(void* block) noexcept { platform::FreeBlock(block); }

 private:
  // Frees, when the operation returns and after its lock is released, the
  // blocks of storage the operation gave back (a removal that left a block
  // empty, a first block that grew or shrank), the tables its indexes are
  // done with (an old table a move emptied, a dropped index's) and the
  // run index's freed nodes and emptied slabs of leaves.
  // Freeing needs no queue state, so it is kept out of the time the lock
  // is held. Taken once per operation, at its end.
  class BlocksToFree {
   public:
    BlocksToFree() = default;
    ~BlocksToFree() {
      if (any_) {
        for (void* block : blocks_) {
          platform::FreeBlock(block);
        }
      }
    }
    BlocksToFree(const BlocksToFree&) = delete;
    BlocksToFree& operator=(const BlocksToFree&) = delete;
    // Most operations give nothing back, and pay one test for it.
    void takeFrom(QueueList& list) noexcept {
      if (list.releasedAny()) {
        list.takeReleased(blocks_);
        any_ = true;
      }
    }

   private:
    bool any_ = false;
    void* blocks_[EntryStore::kMostReleased];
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
  // operation returns, by whatever path, takes what the list gave back,
  // checks the invariants (in builds with the check) while the lock is
  // still held, releases it, and only then frees those blocks, if any.
  // Members are destroyed in the reverse of their order, which is that
  // order. Every operation makes one first, after only the argument tests
  // that come before the lock.
  class PRIOQ_SCOPED_CAPABILITY Locked {
   public:
    explicit Locked(CQueueImpl& queue) noexcept PRIOQ_ACQUIRE(queue.lock)
        : queue_(queue), guard_(queue.lock), check_(queue) {}
    ~Locked() PRIOQ_RELEASE() { toFree_.takeFrom(queue_.entries); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    CQueueImpl& queue_;
    BlocksToFree toFree_;
    platform::ScopedLock guard_;
    InvariantCheck check_;
  };

  // Aborts unless the list agrees with every invariant, naming the one it
  // breaks.
  void checkInvariants() const noexcept PRIOQ_REQUIRES(lock);

  // The queue's one lock. It guards every field below and, through the
  // list, every entry of the queue. The thread-safety analysis checks every
  // use of these fields, the list's included: the list's own members carry
  // no annotations (it cannot name the lock of the queue that holds it),
  // but every way to them and to an entry goes through `entries`, which is
  // read only under the lock. That no place or pointer of an entry is used
  // after the lock is released rests on the code (BlocksToFree keeps blocks
  // past it on purpose, to free storage no longer in the queue).
  platform::CRITICAL_SECTION lock;
  std::uint32_t maxSize PRIOQ_GUARDED_BY(lock);  // 0: no limit
  bool closed PRIOQ_GUARDED_BY(lock);
  QueueList entries PRIOQ_GUARDED_BY(lock);
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_IMPL_H_
