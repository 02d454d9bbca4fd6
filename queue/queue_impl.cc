#include "queue/queue_impl.h"

#include "platform/allocate.h"
#include "platform/scoped_lock.h"

namespace prioq {

using platform::ScopedLock;

CQueueImpl::CQueueImpl() noexcept
    : maxSize(0), count(0), closed(false), head(nullptr), tail(nullptr) {
  platform::InitializeCriticalSection(&lock);
}

// Destruction is the host's last call on the queue, so no lock is taken.
CQueueImpl::~CQueueImpl() {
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
  ScopedLock guard(lock);
  if (IsAtLimit(count, maxSize)) {
    return E_QUEUE_FULL;
  }
  if (closed) {
    return E_UNEXPECTED;
  }
  QueueItem* item = platform::NewOrNull<QueueItem>();
  if (item == nullptr) {
    return E_OUTOFMEMORY;
  }
  item->key = key;
  item->value = value;
  item->priority = priority;
  if (count == 0) {
    head = item;
    tail = item;
  } else {
    linkByPriority(item);
  }
  ++count;
  return S_OK;
}

void CQueueImpl::linkByPriority(QueueItem* item) noexcept {
  const std::int32_t priority = item->priority;
  // Not above the tail: appended at once, passing no other entry.
  if (priority <= tail->priority) {
    linkAfter(tail, item);
    return;
  }
  // Above the head: a walk from the tail would pass every entry to get here.
  if (priority > head->priority) {
    linkBefore(head, item);
    return;
  }
  // Now head->priority >= priority > tail->priority. The place is after the
  // last entry whose priority is >= the new one, which is the same as before
  // the first entry whose priority is below it. Walking toward it from both
  // ends at once finds it after as many steps as the nearer end needs, and
  // the two chains of loads overlap in the memory system.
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
  RemovedItem removed;
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  *pValue = head->value;
  unlink(head, removed);
  return S_OK;
}

void CQueueImpl::SetMaxSize(std::uint32_t newMaxSize) noexcept {
  ScopedLock guard(lock);
  maxSize = newMaxSize;
}

std::uint32_t CQueueImpl::GetMaxSize() noexcept {
  ScopedLock guard(lock);
  return maxSize;
}

bool CQueueImpl::IsEmpty() noexcept {
  ScopedLock guard(lock);
  return count == 0;
}

void CQueueImpl::Close() noexcept {
  ScopedLock guard(lock);
  closed = true;
}

void CQueueImpl::unlink(QueueItem* item, RemovedItem& removed) noexcept {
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
  removed.hold(item);
  --count;
}

template <typename Predicate>
QueueItem* CQueueImpl::findFirst(Predicate matches) const noexcept {
  for (QueueItem* item = head; item != nullptr; item = item->next) {
    if (matches(*item)) {
      return item;
    }
  }
  return nullptr;
}

HRESULT CQueueImpl::PopByKey(std::uint32_t key, std::uint32_t* pValue) noexcept {
  RemovedItem removed;
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  QueueItem* item = findFirst([key](const QueueItem& entry) { return entry.key == key; });
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = item->value;
  unlink(item, removed);
  return S_OK;
}

HRESULT CQueueImpl::RemoveByValue(std::uint32_t value) noexcept {
  RemovedItem removed;
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findFirst([value](const QueueItem& entry) { return entry.value == value; });
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  unlink(item, removed);
  return S_OK;
}

HRESULT CQueueImpl::MarkNext(std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findFirst([](const QueueItem& entry) { return !entry.marked; });
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  item->marked = true;
  *pValue = item->value;
  return S_OK;
}

HRESULT CQueueImpl::PopNextUnmarked(std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  RemovedItem removed;
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findFirst([](const QueueItem& entry) { return !entry.marked; });
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = item->value;
  unlink(item, removed);
  return S_OK;
}

HRESULT CQueueImpl::PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  RemovedItem removed;
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findFirst([key](const QueueItem& entry) { return entry.key == key; });
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  if (item->marked) {
    return E_QUEUE_ITEM_MARKED;
  }
  *pValue = item->value;
  unlink(item, removed);
  return S_OK;
}

}  // namespace prioq
