// The queue's self-check, built into checked builds and the tests' checked
// copy of the queue, never the release library: after every operation,
// under its lock, the list and its storage must agree with every invariant
// they keep (queue_list_check.cc); a violation aborts and names the
// invariant.

#include "queue/queue_impl.h"

#if defined(PRIOQ_FREESTANDING)
#define PRIOQ_INVARIANT_FAILED(what) __builtin_trap()
#else
#include <cstdio>
#include <cstdlib>
#define PRIOQ_INVARIANT_FAILED(what) \
  (std::fprintf(stderr, "prioq: queue invariant broken: %s\n", what), std::abort())
#endif

namespace prioq {

void CQueueImpl::checkInvariants() const noexcept {
  if (const char* broken = entries.brokenInvariant()) {
    PRIOQ_INVARIANT_FAILED(broken);
  }
}

}  // namespace prioq
