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
  // The virtual destructor destroys the queue and frees its block
  // (CQueueImpl::operator delete). It cannot raise an exception, so E_FAIL
  // is kept only for the contract's sake.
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
