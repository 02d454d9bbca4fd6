// The cursor's structural check, for the list's self-check
// (queue_list_check.cc).

#include "queue/unmarked_cursor.h"

namespace prioq {

bool UnmarkedCursor::isWellFormed(EntryId head, std::uint32_t count) const noexcept {
  if (!running_) {
    std::uint32_t seen = 0;
    for (EntryId item = count == 0 ? kNoEntry : head; item != kNoEntry; item = store_[item].next) {
      if (!store_.isUsed(item)) {
        return false;
      }
      const QueueItem& entry = store_[item];
      if (entry.marked || ++seen > count) {
        return false;
      }
    }
    return from_ == kNoEntry && resume_ == kNoEntry && unmarkedBeforeResume_ == 0;
  }
  if (from_ == kNoEntry && unmarkedBeforeResume_ != 0) {
    return false;
  }
  // Places that name no used slot name no queued entry; reading them would
  // read storage that is not an entry's.
  if ((from_ != kNoEntry && !store_.isUsed(from_)) ||
      (resume_ != kNoEntry && !store_.isUsed(resume_))) {
    return false;
  }
  bool beforeFrom = from_ != kNoEntry || count != 0;
  bool beforeResume = true;
  bool resumeSeen = resume_ == kNoEntry;
  std::uint32_t unmarkedBeforeResume = 0;
  std::uint32_t seen = 0;
  for (EntryId item = count == 0 ? kNoEntry : head; item != kNoEntry; item = store_[item].next) {
    if (++seen > count || !store_.isUsed(item)) {
      return false;
    }
    const QueueItem& entry = store_[item];
    if (item == from_) {
      beforeFrom = false;
    }
    if (item == resume_) {
      beforeResume = false;
      resumeSeen = true;
    }
    if (beforeFrom && !entry.marked) {
      return false;
    }
    if (beforeResume && !entry.marked) {
      ++unmarkedBeforeResume;
      if (resume_ != kNoEntry && entry.priority == store_[resume_].priority) {
        return false;
      }
    }
  }
  if (from_ != kNoEntry && beforeFrom) {
    return false;  // the start is not queued
  }
  if (unmarkedBeforeResume_ == 0) {
    return true;
  }
  return resumeSeen && unmarkedBeforeResume == unmarkedBeforeResume_;
}

}  // namespace prioq
