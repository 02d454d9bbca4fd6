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
  if (const char* broken = runs.brokenRule()) {
    PRIOQ_INVARIANT_FAILED(broken);
  }
  if (indexed ? count < kIndexBelow : count >= kIndexFrom) {
    PRIOQ_INVARIANT_FAILED("index kept or missing against the queue's size");
  }
  if ((count == 0 || !indexed) && !runs.empty()) {
    PRIOQ_INVARIANT_FAILED("unindexed queue with indexed runs");
  }
  if ((keys.active() || values.active()) && count < kSearchIndexBelow) {
    PRIOQ_INVARIANT_FAILED("key or value index kept in a small queue");
  }
  if (keys.active() && !keys.isWellFormed(head, count)) {
    PRIOQ_INVARIANT_FAILED("key index misses an entry, or a chain is out of queue order");
  }
  if (values.active() && !values.isWellFormed(head, count)) {
    PRIOQ_INVARIANT_FAILED("value index misses an entry, or a chain is out of queue order");
  }
  if (!unmarked.isWellFormed(head, count)) {
    PRIOQ_INVARIANT_FAILED("the start of the search for unmarked entries");
  }
  if (count == 0) {
    return;
  }
  if (head == nullptr || tail == nullptr || head->prev != nullptr || tail->next != nullptr) {
    PRIOQ_INVARIANT_FAILED("head or tail");
  }
  // Walk the list from the tail and the index from its lowest node. The
  // flagged entries must be run ends, exactly the index's nodes in order,
  // and one unbroken range of runs: below it, in it, above it.
  enum { kBelowRange, kInRange, kAboveRange } where = kBelowRange;
  std::uint32_t seen = 0;
  RunIndex::InOrder node(runs);
  const QueueItem* after = nullptr;
  for (const QueueItem* item = tail; item != nullptr; after = item, item = item->prev) {
    if (++seen > count) {
      PRIOQ_INVARIANT_FAILED("chain longer than count");
    }
    if (item->next != after) {
      PRIOQ_INVARIANT_FAILED("next and prev disagree");
    }
    if (after != nullptr && item->priority < after->priority) {
      PRIOQ_INVARIANT_FAILED("priorities rise toward the tail");
    }
    const bool endsRun = after == nullptr || after->priority != item->priority;
    if (item->runIndexed) {
      if (!endsRun || where == kAboveRange) {
        PRIOQ_INVARIANT_FAILED("flagged entry inside a run or outside the range");
      }
      if (item != node.current()) {
        PRIOQ_INVARIANT_FAILED("flagged entry is not the next run in the index's order");
      }
      node.next();
      where = kInRange;
    } else if (endsRun && where == kInRange) {
      where = kAboveRange;
    }
    if (item->prev == nullptr && item != head) {
      PRIOQ_INVARIANT_FAILED("chain ends before the head");
    }
  }
  if (seen != count) {
    PRIOQ_INVARIANT_FAILED("chain and count disagree");
  }
  if (node.current() != nullptr) {
    PRIOQ_INVARIANT_FAILED("index entry for no run");
  }
}

}  // namespace prioq
