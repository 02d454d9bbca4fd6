// The library's two exported functions: the only way a queue comes into
// being or goes away. Every failure, exceptions included, becomes an HRESULT.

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
#if defined(PRIOQ_FREESTANDING)
  delete pQueue;
#else
  try {
    delete pQueue;
  } catch (...) {
    return E_FAIL;
  }
#endif
  return S_OK;
}
