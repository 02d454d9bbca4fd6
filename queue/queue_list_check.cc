// The list's structural self-check: every invariant in queue_list.h, each
// failure named, the storage's included (entry_store_check.cc). The queue
// runs it after every operation in checked builds (PRIOQ_CHECK_INVARIANTS),
// and the list's unit test in every preset;
// the index is where a fault would hide (a rebalancing slip can keep the
// order right and still break the tree), so the list is checked against
// it structurally, not only through what the operations return.

#include "queue/queue_list.h"

namespace prioq {

const char* QueueList::brokenInvariant() const noexcept {
  if (const char* broken = store_.brokenRule()) {
    return broken;
  }
  if (const char* broken = runs_.brokenRule()) {
    return broken;
  }
  if (indexed_ ? IndexPolicy::dropsRunIndex(count_) : IndexPolicy::startsRunIndex(count_)) {
    return "index kept or missing against the queue's size";
  }
  if ((count_ == 0 || !indexed_) && !runs_.empty()) {
    return "an unindexed queue with indexed runs";
  }
  if ((keys_.active() || values_.active()) && IndexPolicy::dropsSearchIndexes(count_)) {
    return "key or value index kept in a small queue";
  }
  // Inactive ones too: their entries' bits must then be clear.
  if (!keys_.isWellFormed(head_, count_)) {
    return "key index misses an entry, a chain is out of queue order, or a move is astray";
  }
  if (!values_.isWellFormed(head_, count_)) {
    return "value index misses an entry, a chain is out of queue order, or a move is astray";
  }
  if (!unmarked_.isWellFormed(head_, count_)) {
    return "the start of the search for unmarked entries";
  }
  if (count_ == 0) {
    return store_.used() == 0 ? nullptr : "a used slot outside the chain";
  }
  if (!store_.isUsed(head_) || !store_.isUsed(tail_) || at(head_).prev != kNoEntry ||
      at(tail_).next != kNoEntry) {
    return "head or tail";
  }
  // Walk the list from the tail and the index from its lowest node. The
  // flagged entries must be run ends, exactly the index's nodes in order,
  // and one unbroken range of runs: below it, in it, above it.
  enum { kBelowRange, kInRange, kAboveRange } where = kBelowRange;
  std::uint32_t seen = 0;
  RunIndex::InOrder node(runs_);
  EntryId after = kNoEntry;
  for (EntryId item = tail_; item != kNoEntry; after = item, item = at(item).prev) {
    if (++seen > count_) {
      return "chain longer than count";
    }
    if (!store_.isUsed(item)) {
      return "a free slot linked into the chain";
    }
    const QueueItem& current = at(item);
    if (current.next != after) {
      return "next and prev disagree";
    }
    if (after != kNoEntry && current.priority < at(after).priority) {
      return "priorities rise toward the tail";
    }
    const bool endsRun = after == kNoEntry || at(after).priority != current.priority;
    if (current.runIndexed) {
      if (!endsRun || where == kAboveRange) {
        return "flagged entry inside a run or outside the range";
      }
      if (item != node.current() || node.priority() != current.priority) {
        return "flagged entry is not the next run in the index's order";
      }
      node.next();
      where = kInRange;
    } else if (endsRun && where == kInRange) {
      where = kAboveRange;
    }
    if (current.prev == kNoEntry && item != head_) {
      return "chain ends before the head";
    }
  }
  if (seen != count_) {
    return "chain and count disagree";
  }
  if (node.current() != RunIndex::kNoRun) {
    return "index entry for no run";
  }
  if (store_.used() != count_) {
    return "a used slot outside the chain";
  }
  return nullptr;
}

}  // namespace prioq
