// Where the search for the first unmarked entry starts, so that MarkNext
// and PopNextUnmarked do not walk the marked entries at the front of the
// queue again and again.
//
// Every entry before the start, `from`, is marked. A push that lands
// before it moves it back to the new entry; the entries between the two
// are marked but for those pushed since. Once the pushed ones are marked,
// the search would pass all the others again, so the old start is kept as
// `resume` with the number of unmarked entries before it,
// `unmarkedBeforeResume`: when that number falls to zero, every entry
// before `resume` is marked and the start moves straight there.
//
// A queue that never looks for an unmarked entry (MarkNext,
// PopNextUnmarked) pays nothing for it: the cursor starts with the first
// such search, marked entries or not, and stops when the queue is empty,
// which leaves no marked entry behind. Once started, pushes and removals
// keep it up.
//
// Invariants, whenever the queue's lock is free:
//  * while the cursor is stopped, no entry is marked, and `from` and
//    `resume` are none;
//  * while it runs, every entry before `from` is marked; while `from` is
//    none, every entry is, and `unmarkedBeforeResume` is zero;
//  * while `unmarkedBeforeResume` is above zero, exactly that many unmarked
//    entries stand before `resume` (before the end of the queue while
//    `resume` is none), `resume` is queued or none, and no unmarked entry
//    before it has its priority.
// The search from `from` passes only entries a walk from the head passes.
//
// Everything here runs under the lock of the queue that owns the cursor.

#ifndef PRIOQ_QUEUE_UNMARKED_CURSOR_H_
#define PRIOQ_QUEUE_UNMARKED_CURSOR_H_

#include "prioq.h"
#include "queue/entry_store.h"
#include "queue/queue_item.h"
#include "queue/work_count.h"

namespace prioq {

class UnmarkedCursor {
 public:
  // A stopped cursor over the entries in `store`.
  explicit UnmarkedCursor(EntryStore& store) noexcept : store_(store) {}
  UnmarkedCursor(const UnmarkedCursor&) = delete;
  UnmarkedCursor& operator=(const UnmarkedCursor&) = delete;

  // `item`, unmarked, has just been linked in as the newest entry of its
  // priority.
  void pushed(EntryId item) noexcept {
    if (running_) {
      pushedWhileRunning(item);
    }
  }

  // The first unmarked entry in queue order, or none, in a queue whose
  // first entry is `head`, not none; the search starts there from now on.
  EntryId first(EntryId head) noexcept {
    if (!running_) {
      running_ = true;
      from_ = head;  // no entry is marked yet
    }
    EntryId item = from_;
    while (item != kNoEntry && store_[item].marked) {
      item = store_[item].next;
      PRIOQ_COUNT(entriesPassed, 1);
    }
    from_ = item;
    return item;
  }

  // `item`, which first() returned, has just been marked.
  void marked(EntryId item) noexcept {
    from_ = store_[item].next;
    if (unmarkedBeforeResume_ != 0) {
      countOneGone();  // first() finds the ones before `resume` first
    }
  }

  // `item` is about to leave the queue; it is still linked.
  void leaving(EntryId item) noexcept {
    if (running_) {
      leavingWhileRunning(item);
    }
  }

  // The entry at `from` has moved to `to`.
  void relocated(EntryId from, EntryId to) noexcept {
    if (from_ == from) {
      from_ = to;
    }
    if (resume_ == from) {
      resume_ = to;
    }
  }

  // Whether the invariants above hold for the `count` entries from `head`
  // (unmarked_cursor_check.cc).
  bool isWellFormed(EntryId head, std::uint32_t count) const noexcept;

#if defined(PRIOQ_COUNT_WORK)
  // What the cursor has done since it was made (queue/work_count.h).
  const WorkCount& work() const noexcept {
    return work_;
  }
#endif

 private:
  // Out of line: a queue never marked keeps to the test above.
  void pushedWhileRunning(EntryId item) noexcept;
  void leavingWhileRunning(EntryId item) noexcept;

  // Unmarked entries before `resume` stand above its priority: pushes of
  // its priority land behind it.
  bool isBeforeResume(EntryId item) const noexcept {
    return resume_ == kNoEntry || store_[item].priority > store_[resume_].priority;
  }
  void stop() noexcept {
    running_ = false;
    from_ = kNoEntry;
    resume_ = kNoEntry;
    unmarkedBeforeResume_ = 0;
  }
  void countOneGone() noexcept {
    if (--unmarkedBeforeResume_ == 0) {
      from_ = resume_;
      resume_ = kNoEntry;
    }
  }

  EntryStore& store_;
  EntryId from_ = kNoEntry;
  EntryId resume_ = kNoEntry;
  std::uint32_t unmarkedBeforeResume_ = 0;
  bool running_ = false;
  PRIOQ_WORK_COUNTER
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_UNMARKED_CURSOR_H_
