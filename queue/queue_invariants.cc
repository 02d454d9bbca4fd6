// The queue's structural self-check, built into test builds: after every
// operation the list and the run index must agree with every invariant in
// queue_impl.h. The index is where a fault would hide (a rebalancing slip
// can keep the order right and still break the tree), so it is checked
// structurally, not only through what the operations return.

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
  if (!runs.isWellFormed()) {
    PRIOQ_INVARIANT_FAILED("run index malformed or unbalanced");
  }
  if (indexed ? count < kIndexBelow : count >= kIndexFrom) {
    PRIOQ_INVARIANT_FAILED("index kept or missing against the queue's size");
  }
  if (count == 0 || !indexed) {
    if (runs.lowest() != nullptr) {
      PRIOQ_INVARIANT_FAILED("unindexed queue with indexed runs");
    }
  }
  if (count == 0) {
    return;
  }
  if (head == nullptr || tail == nullptr || head->prev != nullptr || tail->next != nullptr) {
    PRIOQ_INVARIANT_FAILED("head or tail");
  }
  // Walk the list from the tail, the index from its lowest node: past the
  // tail's run, each run's last entry must be the next node in order.
  std::uint32_t seen = 1;
  const QueueItem* node = runs.lowest();
  const QueueItem* item = tail;
  for (const QueueItem* before = item->prev; before != nullptr;
       item = before, before = item->prev) {
    if (before->next != item) {
      PRIOQ_INVARIANT_FAILED("next and prev disagree");
    }
    if (before->priority < item->priority) {
      PRIOQ_INVARIANT_FAILED("priorities rise toward the tail");
    }
    if (indexed && before->priority != item->priority) {
      if (before != node) {
        PRIOQ_INVARIANT_FAILED("a run's last entry is not its index node");
      }
      node = RunIndex::following(node);
    }
    if (++seen > count) {
      PRIOQ_INVARIANT_FAILED("chain longer than count");
    }
  }
  if (item != head || seen != count) {
    PRIOQ_INVARIANT_FAILED("chain and count disagree");
  }
  if (node != nullptr) {
    PRIOQ_INVARIANT_FAILED("index node for no run");
  }
}

}  // namespace prioq
