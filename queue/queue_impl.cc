#include "queue/queue_impl.h"

#include "platform/allocate.h"

namespace prioq {

CQueueImpl::CQueueImpl() noexcept
    : maxSize(0), count(0), closed(false), head(nullptr), tail(nullptr), indexed(false) {
  platform::InitializeCriticalSection(&lock);
}

// Destruction is the host's last call on the queue, so no lock is taken.
CQueueImpl::~CQueueImpl() {
#if defined(PRIOQ_CHECK_INVARIANTS)
  checkInvariants();
#endif
  if (count != 0) {
    QueueItem* item = head;
    while (item != nullptr) {
      QueueItem* next = item->next;
      platform::Delete(item);
      item = next;
    }
  }
  platform::DeleteCriticalSection(&lock);
}

HRESULT CQueueImpl::Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) noexcept {
  // The entry is allocated before the lock is taken, so that the heap's own
  // lock is never taken inside the queue's; a refused one is freed after
  // the queue's lock is released. Its statuses keep their order all the
  // same: a full or closed queue says so even when the allocation failed.
  QueueItem* item = platform::NewOrNull<QueueItem>();
  if (item != nullptr) {
    item->key = key;
    item->value = value;
    item->priority = priority;
  }
  Locked locked(*this);
  locked.toFree().hold(item);
  if (IsAtLimit(count, maxSize)) {
    return E_QUEUE_FULL;
  }
  if (closed) {
    return E_UNEXPECTED;
  }
  if (item == nullptr || !linkIn(item)) {
    return E_OUTOFMEMORY;
  }
  locked.toFree().release();
  ++count;
  // A queue never searched by key or value tests two pointers here.
  if (keys.active() || values.active()) {
    indexWords(item);
  }
  unmarked.pushed(item);
  if (!indexed && count >= kIndexFrom) {
    startIndex();
  }
  return S_OK;
}

bool CQueueImpl::linkIn(QueueItem* item) noexcept {
  const std::int32_t priority = item->priority;
  if (count == 0) {
    head = item;
    tail = item;
  } else if (priority <= tail->priority) {
    appendAtTail(item);
  } else if (priority > head->priority) {
    // Above every run: the new head, and a run outside the indexed range.
    linkBefore(head, item);
  } else if (indexed) {
    return linkThroughIndex(item);
  } else {
    linkByWalking(item);
  }
  return true;
}

void CQueueImpl::indexWords(QueueItem* item) noexcept {
  if (keys.active()) {
    keys.insert(item);
  }
  if (values.active()) {
    values.insert(item);
  }
  fitIndexes();
}

void CQueueImpl::unindexWords(QueueItem* item) noexcept {
  if (keys.active()) {
    keys.remove(item);
  }
  if (values.active()) {
    values.remove(item);
  }
}

void CQueueImpl::appendAtTail(QueueItem* item) noexcept {
  // Passes no other entry. The tail's run is indexed only when removals
  // have emptied the runs below it; then its node moves to the new last
  // entry. A lower priority starts a new run below the indexed range.
  QueueItem* oldTail = tail;
  linkAfter(oldTail, item);
  if (oldTail->runIndexed && item->priority == oldTail->priority) {
    runs.replace(oldTail, item);
  }
}

bool CQueueImpl::linkThroughIndex(QueueItem* item) noexcept {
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
  QueueItem* runEnd = runs.findAtOrAbove(priority, path);
  // The entry is read last, to link after it; fetching it now overlaps
  // that miss with the index's own work.
  __builtin_prefetch(runEnd);
  runs.prefetchRunBelow(path);
  if (runs.foundPriority(path) == priority) {
    runs.replaceAt(path, item);
  } else if (!runs.insertAt(item, path)) {
    return false;
  }
  linkAfter(runEnd, item);
  return true;
}

bool CQueueImpl::coverInIndex(std::int32_t priority) noexcept {
  if ((runs.empty() || runs.highestPriority() < priority) && !indexUpToHead()) {
    return false;
  }
  return runs.lowestPriority() <= priority || indexDownToTail();
}

// Each entry is passed here at most once while its run stays queued, so
// the walks cost O(1) per push over time, however long a single one is.
// Both grow the indexed range by one run at a time, at one of its ends, so
// that a node that cannot be allocated leaves one unbroken range, only
// shorter than wanted.
bool CQueueImpl::indexUpToHead() noexcept {
  // Toward the head priorities rise, so each run's last entry goes in above
  // every indexed one. The walk starts in the highest indexed run or, with
  // none, in the tail's run, which stays out; an entry whose successor has
  // a lower priority ends a run.
  for (QueueItem* item = runs.empty() ? tail : runs.highest(); item->prev != nullptr;) {
    item = item->prev;
    if (item->next->priority != item->priority && !runs.insert(item)) {
      return false;
    }
  }
  return true;
}

bool CQueueImpl::indexDownToTail() noexcept {
  // Below the range priorities fall too: each run's last entry is the new
  // lowest. The walk starts after the lowest indexed run, which is not the
  // tail's: the priority to cover lies between them.
  for (QueueItem* item = runs.lowest()->next; item->priority != tail->priority; item = item->next) {
    if (item->next->priority != item->priority && !runs.insert(item)) {
      return false;
    }
  }
  return true;
}

void CQueueImpl::linkByWalking(QueueItem* item) noexcept {
  const std::int32_t priority = item->priority;
  // The place is after the last entry whose priority is >= the new one,
  // which is the same as before the first entry whose priority is below it.
  // Walking toward it from both ends at once finds it after as many steps
  // as the nearer end needs, and the two chains of loads overlap in the
  // memory system.
  QueueItem* fromTail = tail->prev;
  QueueItem* fromHead = head->next;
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
  }
}

void CQueueImpl::startIndex() noexcept {
  // Every run starts outside the range; pushes bring in what they need.
  indexed = true;
}

void CQueueImpl::dropIndex() noexcept {
  runs.clear();
  indexed = false;
}

void CQueueImpl::linkBefore(QueueItem* at, QueueItem* item) noexcept {
  item->next = at;
  item->prev = at->prev;
  if (at->prev != nullptr) {
    at->prev->next = item;
  } else {
    head = item;
  }
  at->prev = item;
}

void CQueueImpl::linkAfter(QueueItem* at, QueueItem* item) noexcept {
  item->prev = at;
  item->next = at->next;
  if (at->next != nullptr) {
    at->next->prev = item;
  } else {
    tail = item;
  }
  at->next = item;
}

HRESULT CQueueImpl::Pop(std::uint32_t* pValue) noexcept {
  Locked locked(*this);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  if (indexed) {
    runs.prefetchBelowHighest();
  }
  *pValue = head->value;
  unlink(head, locked.toFree());
  return S_OK;
}

void CQueueImpl::SetMaxSize(std::uint32_t newMaxSize) noexcept {
  Locked locked(*this);
  maxSize = newMaxSize;
}

std::uint32_t CQueueImpl::GetMaxSize() noexcept {
  Locked locked(*this);
  return maxSize;
}

bool CQueueImpl::IsEmpty() noexcept {
  Locked locked(*this);
  return count == 0;
}

void CQueueImpl::Close() noexcept {
  Locked locked(*this);
  closed = true;
}

void CQueueImpl::leaveRun(QueueItem* item) noexcept {
  if (!item->runIndexed) {
    return;  // inside a run, or a run outside the indexed range
  }
  // The end of an indexed run: the entry before it, of the same priority,
  // ends the run from now on, or the run is gone.
  QueueItem* prev = item->prev;
  if (prev != nullptr && prev->priority == item->priority) {
    runs.replace(item, prev);
  } else if (prev == nullptr) {
    runs.eraseHighest();  // the head's run, the highest there is
  } else {
    runs.erase(item);
  }
}

void CQueueImpl::unlink(QueueItem* item, ItemToFree& toFree) noexcept {
  if (indexed) {
    leaveRun(item);
  }
  if (keys.active() || values.active()) {
    unindexWords(item);
  }
  unmarked.leaving(item);
  if (item->next != nullptr) {
    item->next->prev = item->prev;
  } else {
    tail = item->prev;
  }
  if (item->prev != nullptr) {
    item->prev->next = item->next;
  } else {
    head = item->next;
  }
  toFree.hold(item);
  --count;
  if (indexed && count < kIndexBelow) {
    dropIndex();
  }
  if (keys.active() || values.active()) {
    if (count < kSearchIndexBelow) {
      keys.drop();
      values.drop();
    } else {
      fitIndexes();
    }
  }
}

void CQueueImpl::fitIndexes() noexcept {
  const unsigned sharing = (keys.active() ? 1u : 0u) + (values.active() ? 1u : 0u);
  if (keys.active()) {
    keys.fit(head, count, sharing);
  }
  if (values.active()) {
    values.fit(head, count, sharing);
  }
}

template <typename Index, typename Other, typename Predicate>
QueueItem* CQueueImpl::findThrough(Index& index, const Other& other, std::uint32_t word,
                                   Predicate matches) noexcept {
  if (index.active()) {
    return index.find(word);
  }
  // A match near the head is found by a short walk, as fast as a lookup
  // and without the index's upkeep; a search that must go further, or
  // miss, starts the index in a queue large enough.
  QueueItem* item = head;
  for (std::uint32_t passed = 0; item != nullptr && passed < kSearchWalk; ++passed) {
    if (matches(*item)) {
      return item;
    }
    item = item->next;
  }
  if (item != nullptr && count >= kSearchIndexFrom &&
      index.build(head, count, other.active() ? 2 : 1)) {
    fitIndexes();  // the other index now shares the table budget
    return index.find(word);
  }
  for (; item != nullptr; item = item->next) {  // without a table, walk on
    if (matches(*item)) {
      return item;
    }
  }
  return nullptr;
}

QueueItem* CQueueImpl::findByKey(std::uint32_t key) noexcept {
  return findThrough(keys, values, key, [key](const QueueItem& entry) { return entry.key == key; });
}

QueueItem* CQueueImpl::findByValue(std::uint32_t value) noexcept {
  return findThrough(values, keys, value,
                     [value](const QueueItem& entry) { return entry.value == value; });
}

HRESULT CQueueImpl::PopByKey(std::uint32_t key, std::uint32_t* pValue) noexcept {
  Locked locked(*this);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  QueueItem* item = findByKey(key);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = item->value;
  unlink(item, locked.toFree());
  return S_OK;
}

HRESULT CQueueImpl::RemoveByValue(std::uint32_t value) noexcept {
  Locked locked(*this);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findByValue(value);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  unlink(item, locked.toFree());
  return S_OK;
}

HRESULT CQueueImpl::MarkNext(std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  Locked locked(*this);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = unmarked.first(head);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  item->marked = true;
  unmarked.marked(item);
  *pValue = item->value;
  return S_OK;
}

HRESULT CQueueImpl::PopNextUnmarked(std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  Locked locked(*this);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = unmarked.first(head);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = item->value;
  unlink(item, locked.toFree());
  return S_OK;
}

HRESULT CQueueImpl::PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  Locked locked(*this);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findByKey(key);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  if (item->marked) {
    return E_QUEUE_ITEM_MARKED;
  }
  *pValue = item->value;
  unlink(item, locked.toFree());
  return S_OK;
}

}  // namespace prioq
