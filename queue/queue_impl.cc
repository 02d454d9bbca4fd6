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
// the list frees its storage and indexes.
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
  // Storage grows under the lock, after the tests that refuse the entry,
  // so that a refused Push never touches the heap, and only when no slot
  // is free (growing ahead of the lock would let a producer outrun nobody
  // and make consumers polling an emptied queue contend with it; see the
  // changelog for 1.0.1). A growth that failed changed nothing; one that
  // moved the first block or the table leaves the old one to free.
  const EntryId item = entries.push(key, value, priority);
  if (item == kNoEntry) {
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
  const EntryId head = entries.head();
  *pValue = entries.at(head).value;
  entries.remove(head);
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
  const EntryId item = entries.findByKey(key);
  if (item == kNoEntry) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = entries.at(item).value;
  entries.remove(item);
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
  const EntryId item = entries.findByValue(value);
  if (item == kNoEntry) {
    return E_QUEUE_NOT_FOUND;
  }
  entries.remove(item);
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
  const EntryId item = entries.firstUnmarked();
  if (item == kNoEntry) {
    return E_QUEUE_NOT_FOUND;
  }
  entries.mark(item);
  *pValue = entries.at(item).value;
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
  const EntryId item = entries.firstUnmarked();
  if (item == kNoEntry) {
    return E_QUEUE_NOT_FOUND;
  }
  *pValue = entries.at(item).value;
  entries.remove(item);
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
  const EntryId item = entries.findByKey(key);
  if (item == kNoEntry) {
    return E_QUEUE_NOT_FOUND;
  }
  if (entries.at(item).marked) {
    return E_QUEUE_ITEM_MARKED;
  }
  *pValue = entries.at(item).value;
  entries.remove(item);
  return S_OK;
}

void CQueueImpl::Close() noexcept {
  Locked locked(*this);
  closed = true;
}

}  // namespace prioq
