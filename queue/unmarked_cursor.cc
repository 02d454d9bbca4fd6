#include "queue/unmarked_cursor.h"

namespace prioq {

void UnmarkedCursor::pushedWhileRunning(QueueItem* item) noexcept {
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

void UnmarkedCursor::leavingWhileRunning(const QueueItem* item) noexcept {
  if (item->prev == nullptr && item->next == nullptr) {
    stop();  // the queue's last entry
    return;
  }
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

bool UnmarkedCursor::isWellFormed(const QueueItem* head, std::uint32_t count) const noexcept {
  if (!running_) {
    std::uint32_t seen = 0;
    for (const QueueItem* item = count == 0 ? nullptr : head; item != nullptr; item = item->next) {
      if (item->marked || ++seen > count) {
        return false;
      }
    }
    return from_ == nullptr && resume_ == nullptr && unmarkedBeforeResume_ == 0;
  }
  if (from_ == nullptr && unmarkedBeforeResume_ != 0) {
    return false;
  }
  bool beforeFrom = from_ != nullptr || count != 0;
  bool beforeResume = true;
  bool resumeSeen = resume_ == nullptr;
  std::uint32_t unmarkedBeforeResume = 0;
  std::uint32_t seen = 0;
  for (const QueueItem* item = count == 0 ? nullptr : head; item != nullptr; item = item->next) {
    if (++seen > count) {
      return false;
    }
    if (item == from_) {
      beforeFrom = false;
    }
    if (item == resume_) {
      beforeResume = false;
      resumeSeen = true;
    }
    if (beforeFrom && !item->marked) {
      return false;
    }
    if (beforeResume && !item->marked) {
      ++unmarkedBeforeResume;
      if (resume_ != nullptr && item->priority == resume_->priority) {
        return false;
      }
    }
  }
  if (from_ != nullptr && beforeFrom) {
    return false;  // the start is not queued
  }
  if (unmarkedBeforeResume_ == 0) {
    return true;
  }
  return resumeSeen && unmarkedBeforeResume == unmarkedBeforeResume_;
}

}  // namespace prioq
