// Where the search for the first unmarked entry starts, so that MarkNext
// and PopNextUnmarked do not walk the marked entries at the front of the
// queue again and again.
//
// Every entry before the start, `from`, is marked. A push that lands before it moves it back to the
// new entry; the entries between the two are marked but for those pushed since. Once the pushed
// ones are marked, the search would pass all the others again, so the old
// start is kept as `resume` with the number of unmarked entries before it,
// `unmarkedBeforeResume`: when that number falls to zero, every entry
// before `resume` is marked and the start moves straight there.
//
// Invariants, whenever the queue's lock is free:
//  * every entry before `from` is marked; while `from` is null, every
//    entry is, and `unmarkedBeforeResume` is zero;
//  * while `unmarkedBeforeResume` is above zero, exactly that many unmarked
//    entries stand before `resume` (before the end of the queue while
//    `resume` is null), `resume` is queued or null, and no unmarked entry
//    before it has its priority.
// The search from `from` passes only entries a walk from the head passes.
//
// Everything here runs under the lock of the queue that owns the cursor.

#ifndef PRIOQ_QUEUE_UNMARKED_CURSOR_H_
#define PRIOQ_QUEUE_UNMARKED_CURSOR_H_

#include "prioq.h"
#include "queue/queue_item.h"

namespace prioq {

class UnmarkedCursor {
 public:
  UnmarkedCursor() noexcept = default;
  UnmarkedCursor(const UnmarkedCursor&) = delete;
  UnmarkedCursor& operator=(const UnmarkedCursor&) = delete;

  // `item`, unmarked, has just been linked in as the newest entry of its
  // priority.
  void pushed(QueueItem* item) noexcept {
    if (from_ == nullptr) {
      from_ = item;  // every other entry is marked
    } else if (item->priority > from_->priority) {
      if (unmarkedBeforeResume_ == 0) {
        resume_ = from_;
      }
      ++unmarkedBeforeResume_;
      from_ = item;
    } else if (unmarkedBeforeResume_ != 0 && isBeforeResume(item)) {
      ++unmarkedBeforeResume_;
    }
  }

  // The first unmarked entry in queue order, or null; the search starts
  // there from now on.
  QueueItem* first() noexcept {
    QueueItem* item = from_;
    while (item != nullptr && item->marked) {
      item = item->next;
    }
    from_ = item;
    return item;
  }

  // `item`, which first() returned, has just been marked.
  void marked(QueueItem* item) noexcept {
    from_ = item->next;
    if (unmarkedBeforeResume_ != 0) {
      countOneGone();  // first() finds the ones before `resume` first
    }
  }

  // `item` is about to leave the queue; it is still linked.
  void leaving(const QueueItem* item) noexcept {
    if (unmarkedBeforeResume_ != 0) {
      if (item == resume_) {
        resume_ = item->next;
      } else if (!item->marked && isBeforeResume(item)) {
        countOneGone();
        if (unmarkedBeforeResume_ == 0) {
          return;  // the start has moved to `resume`, past `item`
        }
      }
    }
    if (item == from_) {
      from_ = item->next;
    }
  }

  // Whether the invariants above hold for the `count` entries from `head`.
  bool isWellFormed(const QueueItem* head, std::uint32_t count) const noexcept;

 private:
  // Unmarked entries before `resume` stand above its priority: pushes of
  // its priority land behind it.
  bool isBeforeResume(const QueueItem* item) const noexcept {
    return resume_ == nullptr || item->priority > resume_->priority;
  }
  void countOneGone() noexcept {
    if (--unmarkedBeforeResume_ == 0) {
      from_ = resume_;
      resume_ = nullptr;
    }
  }

  QueueItem* from_ = nullptr;
  QueueItem* resume_ = nullptr;
  std::uint32_t unmarkedBeforeResume_ = 0;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_UNMARKED_CURSOR_H_
