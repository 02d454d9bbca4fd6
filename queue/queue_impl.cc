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
      delete item;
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
  QueueItem* at = tail;
  while (at->prev != nullptr && at->priority < item->priority) {
    at = at->prev;
  }
  if (item->priority > at->priority) {
    // Only reached at the head: the new entry outranks every queued one.
    item->next = at;
    at->prev = item;
    head = item;
    return;
  }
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
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  *pValue = head->value;
  unlink(head);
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

void CQueueImpl::unlink(QueueItem* item) noexcept {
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
  delete item;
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
  unlink(item);
  return S_OK;
}

HRESULT CQueueImpl::RemoveByValue(std::uint32_t value) noexcept {
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findFirst([value](const QueueItem& entry) { return entry.value == value; });
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  unlink(item);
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
  ScopedLock guard(lock);
  if (count == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = findFirst([](const QueueItem& entry) { return !entry.marked; });
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = item->value;
  unlink(item);
  return S_OK;
}

HRESULT CQueueImpl::PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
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
  unlink(item);
  return S_OK;
}

}  // namespace prioq
