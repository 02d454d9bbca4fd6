// The list's changes and searches: linking an entry in at its place, taking
// one out, and finding one by key or by value, each keeping the indexes
// true.

#include "queue/queue_list.h"

#include "platform/allocate.h"

namespace prioq {

QueueList::~QueueList() {
  for (QueueItem* item = count_ != 0 ? head_ : nullptr; item != nullptr;) {
    QueueItem* next = item->next;
    platform::Delete(item);
    item = next;
  }
}

bool QueueList::push(QueueItem* item) noexcept {
  if (!linkIn(item)) {
    return false;
  }
  ++count_;
  // A queue never searched by key or value tests two pointers here.
  if (keys_.active() || values_.active()) {
    indexWords(item);
  }
  unmarked_.pushed(item);
  if (!indexed_ && count_ >= kIndexFrom) {
    startIndex();
  }
  return true;
}

bool QueueList::linkIn(QueueItem* item) noexcept {
  const std::int32_t priority = item->priority;
  if (count_ == 0) {
    head_ = item;
    tail_ = item;
  } else if (priority <= tail_->priority) {
    appendAtTail(item);
  } else if (priority > head_->priority) {
    // Above every run: the new head, and a run outside the indexed range.
    linkBefore(head_, item);
  } else if (indexed_) {
    return linkThroughIndex(item);
  } else {
    linkByWalking(item);
  }
  return true;
}

void QueueList::indexWords(QueueItem* item) noexcept {
  if (keys_.active()) {
    keys_.insert(item);
  }
  if (values_.active()) {
    values_.insert(item);
  }
  fitIndexes();
}

void QueueList::unindexWords(QueueItem* item) noexcept {
  if (keys_.active()) {
    keys_.remove(item);
  }
  if (values_.active()) {
    values_.remove(item);
  }
}

void QueueList::appendAtTail(QueueItem* item) noexcept {
  // Passes no other entry. The tail's run is indexed only when removals
  // have emptied the runs below it; then its node moves to the new last
  // entry. A lower priority starts a new run below the indexed range.
  QueueItem* oldTail = tail_;
  linkAfter(oldTail, item);
  if (oldTail->runIndexed && item->priority == oldTail->priority) {
    runs_.replace(oldTail, item);
  }
}

bool QueueList::linkThroughIndex(QueueItem* item) noexcept {
  // The place is right after the last entry of the lowest run at or above
  // the new priority, which the index finds once it covers the priority
  // (the head's run is at or above it). The entry joins that run as its new
  // last entry, or starts a run of its own inside the range. The index is
  // brought up to date before the list, because only the index can fail.
  const std::int32_t priority = item->priority;
  if (!coverInIndex(priority)) {
    return false;
  }
  RunIndex::Path path;
  QueueItem* runEnd = runs_.findAtOrAbove(priority, path);
  // The entry is read last, to link after it; fetching it now overlaps
  // that miss with the index's own work.
  __builtin_prefetch(runEnd);
  runs_.prefetchRunBelow(path);
  if (runs_.foundPriority(path) == priority) {
    runs_.replaceAt(path, item);
  } else if (!runs_.insertAt(item, path)) {
    return false;
  }
  linkAfter(runEnd, item);
  return true;
}

bool QueueList::coverInIndex(std::int32_t priority) noexcept {
  if ((runs_.empty() || runs_.highestPriority() < priority) && !indexUpToHead()) {
    return false;
  }
  return runs_.lowestPriority() <= priority || indexDownToTail();
}

// Each entry is passed here at most once while its run stays queued, so
// the walks cost O(1) per push over time, however long a single one is.
// Both grow the indexed range by one run at a time, at one of its ends, so
// that a node that cannot be allocated leaves one unbroken range, only
// shorter than wanted.
bool QueueList::indexUpToHead() noexcept {
  // Toward the head priorities rise, so each run's last entry goes in above
  // every indexed one. The walk starts in the highest indexed run or, with
  // none, in the tail's run, which stays out; an entry whose successor has
  // a lower priority ends a run.
  for (QueueItem* item = runs_.empty() ? tail_ : runs_.highest(); item->prev != nullptr;) {
    item = item->prev;
    PRIOQ_COUNT(entriesPassed, 1);
    if (item->next->priority != item->priority && !runs_.insert(item)) {
      return false;
    }
  }
  return true;
}

bool QueueList::indexDownToTail() noexcept {
  // Below the range priorities fall too: each run's last entry is the new
  // lowest. The walk starts after the lowest indexed run, which is not the
  // tail's: the priority to cover lies between them.
  for (QueueItem* item = runs_.lowest()->next; item->priority != tail_->priority;
       item = item->next) {
    PRIOQ_COUNT(entriesPassed, 1);
    if (item->next->priority != item->priority && !runs_.insert(item)) {
      return false;
    }
  }
  return true;
}

void QueueList::linkByWalking(QueueItem* item) noexcept {
  const std::int32_t priority = item->priority;
  // The place is after the last entry whose priority is >= the new one,
  // which is the same as before the first entry whose priority is below it.
  // Walking toward it from both ends at once finds it after as many steps
  // as the nearer end needs, and the two chains of loads overlap in the
  // memory system.
  QueueItem* fromTail = tail_->prev;
  QueueItem* fromHead = head_->next;
  for (;;) {
    if (fromTail->priority >= priority) {
      linkAfter(fromTail, item);
      return;
    }
    if (fromHead->priority < priority) {
      linkBefore(fromHead, item);
      return;
    }
    fromTail = fromTail->prev;
    fromHead = fromHead->next;
    PRIOQ_COUNT(entriesPassed, 2);
  }
}

void QueueList::startIndex() noexcept {
  // Every run starts outside the range; pushes bring in what they need.
  indexed_ = true;
}

void QueueList::dropIndex() noexcept {
  runs_.clear();
  indexed_ = false;
}

void QueueList::linkBefore(QueueItem* at, QueueItem* item) noexcept {
  item->next = at;
  item->prev = at->prev;
  if (at->prev != nullptr) {
    at->prev->next = item;
  } else {
    head_ = item;
  }
  at->prev = item;
}

void QueueList::linkAfter(QueueItem* at, QueueItem* item) noexcept {
  item->prev = at;
  item->next = at->next;
  if (at->next != nullptr) {
    at->next->prev = item;
  } else {
    tail_ = item;
  }
  at->next = item;
}

void QueueList::leaveRun(QueueItem* item) noexcept {
  if (!item->runIndexed) {
    return;  // inside a run, or a run outside the indexed range
  }
  // The end of an indexed run: the entry before it, of the same priority,
  // ends the run from now on, or the run is gone.
  QueueItem* prev = item->prev;
  if (prev != nullptr && prev->priority == item->priority) {
    runs_.replace(item, prev);
  } else if (prev == nullptr) {
    runs_.eraseHighest();  // the head's run, the highest there is
  } else {
    runs_.erase(item);
  }
}

void QueueList::remove(QueueItem* item) noexcept {
  if (indexed_) {
    leaveRun(item);
  }
  if (keys_.active() || values_.active()) {
    unindexWords(item);
  }
  unmarked_.leaving(item);
  if (item->next != nullptr) {
    item->next->prev = item->prev;
  } else {
    tail_ = item->prev;
  }
  if (item->prev != nullptr) {
    item->prev->next = item->next;
  } else {
    head_ = item->next;
  }
  --count_;
  if (indexed_ && count_ < kIndexBelow) {
    dropIndex();
  }
  if (keys_.active() || values_.active()) {
    if (count_ < kSearchIndexBelow) {
      keys_.drop();
      values_.drop();
    } else {
      fitIndexes();
    }
  }
}

void QueueList::fitIndexes() noexcept {
  const unsigned sharing = (keys_.active() ? 1u : 0u) + (values_.active() ? 1u : 0u);
  if (keys_.active()) {
    keys_.fit(head_, count_, sharing);
  }
  if (values_.active()) {
    values_.fit(head_, count_, sharing);
  }
}

template <typename Index, typename Other, typename Predicate>
QueueItem* QueueList::findWithoutIndex(Index& index, const Other& other, std::uint32_t word,
                                       Predicate matches) noexcept {
  // A match near the head is found by a short walk, as fast as a lookup
  // and without the index's upkeep; a search that must go further, or
  // miss, starts the index in a queue large enough.
  QueueItem* item = head_;
  for (std::uint32_t passed = 0; item != nullptr && passed < kSearchWalk; ++passed) {
    if (matches(*item)) {
      return item;
    }
    item = item->next;
    PRIOQ_COUNT(entriesPassed, 1);
  }
  if (item != nullptr && count_ >= kSearchIndexFrom &&
      index.build(head_, count_, other.active() ? 2 : 1)) {
    fitIndexes();  // the other index now shares the table budget
    return index.find(word);
  }
  for (; item != nullptr; item = item->next) {  // without a table, walk on
    if (matches(*item)) {
      return item;
    }
    PRIOQ_COUNT(entriesPassed, 1);
  }
  return nullptr;
}

QueueItem* QueueList::findByKeyWithoutIndex(std::uint32_t key) noexcept {
  return findWithoutIndex(keys_, values_, key,
                          [key](const QueueItem& entry) { return entry.key == key; });
}

QueueItem* QueueList::findByValueWithoutIndex(std::uint32_t value) noexcept {
  return findWithoutIndex(values_, keys_, value,
                          [value](const QueueItem& entry) { return entry.value == value; });
}

}  // namespace prioq
