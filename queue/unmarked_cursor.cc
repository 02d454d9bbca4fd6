#include "queue/unmarked_cursor.h"

namespace prioq {

void UnmarkedCursor::pushedWhileRunning(EntryId item) noexcept {
  if (from_ == kNoEntry) {
    from_ = item;  // every other entry is marked
  } else if (store_[item].priority > store_[from_].priority) {
    if (unmarkedBeforeResume_ == 0) {
      resume_ = from_;
    }
    ++unmarkedBeforeResume_;
    from_ = item;
  } else if (unmarkedBeforeResume_ != 0 && isBeforeResume(item)) {
    ++unmarkedBeforeResume_;
  }
}

void UnmarkedCursor::leavingWhileRunning(EntryId item) noexcept {
  const QueueItem& entry = store_[item];
  if (entry.prev == kNoEntry && entry.next == kNoEntry) {
    stop();  // the queue's last entry
    return;
  }
  if (unmarkedBeforeResume_ != 0) {
    if (item == resume_) {
      resume_ = entry.next;
    } else if (!entry.marked && isBeforeResume(item)) {
      countOneGone();
      if (unmarkedBeforeResume_ == 0) {
        return;  // the start has moved to `resume`, past `item`
      }
    }
  }
  if (item == from_) {
    from_ = entry.next;
  }
}

}  // namespace prioq
