// The queue's operations, in the interface's slot order. Each takes the lock
// through a Locked scope, tests its conditions in the order its contract
// gives, and leaves the list's upkeep to QueueList (queue_list.h).

#include "queue/queue_impl.h"

#include "platform/allocate.h"

namespace prioq {

CQueueImpl::CQueueImpl() noexcept : maxSize(0), closed(false) {
  platform::InitializeCriticalSection(&lock);
}

// Destruction is the host's last call on the queue, so no lock is taken;
// the list frees the entries still queued, and `kept` those kept.
CQueueImpl::~CQueueImpl() {
#if defined(PRIOQ_CHECK_INVARIANTS)
  checkInvariants();
#endif
  platform::DeleteCriticalSection(&lock);
}

HRESULT CQueueImpl::Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) noexcept {
  Locked locked(*this);
  if (IsAtLimit(entries.count(), maxSize)) {
    return E_QUEUE_FULL;
  }
  if (closed) {
    return E_UNEXPECTED;
  }
  // A kept entry, or else one allocated under the lock, after the tests
  // that refuse the entry, so that a refused Push never touches an entry
  // or the heap. (Allocating before the lock keeps the heap's lock out of
  // the queue's, but measured slower: a producer that allocates on its own
  // outruns nobody, and consumers that poll an emptied queue then contend
  // with it for the lock.)
  QueueItem* item = kept.take();
  const bool wasKept = item != nullptr;
  if (!wasKept) {
    item = platform::NewOrNull<QueueItem>();
    if (item == nullptr) {
      return E_OUTOFMEMORY;
    }
  }
  item->key = key;
  item->value = value;
  item->priority = priority;
  if (!entries.push(item)) {
    // Nothing changed: a kept entry is kept again, a new one freed once
    // the lock is released.
    if (wasKept) {
      kept.putBack(item);
    } else {
      item->next = nullptr;
      locked.toFree().hold(item);
    }
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CQueueImpl::Pop(std::uint32_t* pValue) noexcept {
  Locked locked(*this);
  if (entries.count() == 0) {
    return E_QUEUE_EMPTY;
  }
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  entries.prefetchForPop();
  QueueItem* head = entries.head();
  *pValue = head->value;
  remove(head, locked);
  return S_OK;
}

HRESULT CQueueImpl::PopByKey(std::uint32_t key, std::uint32_t* pValue) noexcept {
  Locked locked(*this);
  if (entries.count() == 0) {
    return E_QUEUE_EMPTY;
  }
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  QueueItem* item = entries.findByKey(key);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = item->value;
  remove(item, locked);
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
  return entries.count() == 0;
}

HRESULT CQueueImpl::RemoveByValue(std::uint32_t value) noexcept {
  Locked locked(*this);
  if (entries.count() == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = entries.findByValue(value);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  remove(item, locked);
  return S_OK;
}

HRESULT CQueueImpl::MarkNext(std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  Locked locked(*this);
  if (entries.count() == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = entries.firstUnmarked();
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  entries.mark(item);
  *pValue = item->value;
  return S_OK;
}

HRESULT CQueueImpl::PopNextUnmarked(std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  Locked locked(*this);
  if (entries.count() == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = entries.firstUnmarked();
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = item->value;
  remove(item, locked);
  return S_OK;
}

HRESULT CQueueImpl::PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) noexcept {
  if (pValue == nullptr) {
    return E_INVALIDARG;
  }
  Locked locked(*this);
  if (entries.count() == 0) {
    return E_QUEUE_EMPTY;
  }
  QueueItem* item = entries.findByKey(key);
  if (item == nullptr) {
    return E_QUEUE_NOT_FOUND;
  }
  if (item->marked) {
    return E_QUEUE_ITEM_MARKED;
  }
  *pValue = item->value;
  remove(item, locked);
  return S_OK;
}

void CQueueImpl::Close() noexcept {
  Locked locked(*this);
  closed = true;
}

void CQueueImpl::remove(QueueItem* item, Locked& locked) noexcept {
  entries.remove(item);
  locked.toFree().hold(kept.keep(item, entries.count()));
}

}  // namespace prioq
