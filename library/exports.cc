// The library's two exported functions: the only way a queue comes into
// being or goes away. Every failure, exceptions included, becomes an HRESULT.
// The queue's block comes from platform/allocate.h, which reports a failed
// allocation as null instead of raising an exception, and goes back there.

#include "platform/allocate.h"
#include "prioq.h"
#include "queue/queue_impl.h"

extern "C" PRIOQ_API HRESULT PRIOQ_CALL CreateQueue(CQueue** ppQueue) {
  if (ppQueue == nullptr) {
    return E_INVALIDARG;
  }
  CQueue* queue = prioq::platform::NewOrNull<prioq::CQueueImpl>();
  if (queue == nullptr) {
    return E_OUTOFMEMORY;
  }
  *ppQueue = queue;
  return S_OK;
}

extern "C" PRIOQ_API HRESULT PRIOQ_CALL DeleteQueue(CQueue* pQueue) {
  if (pQueue == nullptr) {
    return E_INVALIDARG;
  }
  // Every CQueue the library hands out is a CQueueImpl, at the start of
  // the block NewOrNull allocated for it.
  prioq::CQueueImpl* queue = static_cast<prioq::CQueueImpl*>(pQueue);
#if defined(PRIOQ_FREESTANDING)
  prioq::platform::Delete(queue);
#else
  try {
    prioq::platform::Delete(queue);
  } catch (...) {
    return E_FAIL;
  }
#endif
  return S_OK;
}
