#include "queue/unmarked_cursor.h"

namespace prioq {

bool UnmarkedCursor::isWellFormed(const QueueItem* head, std::uint32_t count) const noexcept {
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
