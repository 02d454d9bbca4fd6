// One queued entry: a node of the queue's doubly linked list, and, when it
// ends a run of equal priorities, that run's node in the queue's run index.

#ifndef PRIOQ_QUEUE_QUEUE_ITEM_H_
#define PRIOQ_QUEUE_QUEUE_ITEM_H_

#include "prioq.h"

namespace prioq {

// Every field starts out null, false or zero, however the entry is made, so
// that a new entry is unmarked, unlinked and no node of the index.
//
// Entries carry no lock annotations: the queue's lock guards them, but an
// entry cannot name the lock of the queue that holds it (see queue_impl.h).
struct QueueItem {
  QueueItem* next = nullptr;  // toward the tail; null at the tail
  QueueItem* prev = nullptr;  // toward the head; null at the head
  bool marked = false;        // set once by MarkNext, never cleared
  // Whether the entry is a node of the run index, which it can be only as
  // the last entry of its run.
  bool runIndexed = false;
  // The index's colour bit, in the padding after `marked` like the flag
  // above; meaningful only while the entry is a node, like the links below.
  unsigned char runBalance = 0;
  std::uint32_t key = 0;
  std::uint32_t value = 0;
  std::int32_t priority = 0;
  // Links of the run index (queue/run_index.h). runChild[0] leads to lower
  // priorities, runChild[1] to higher ones: an array, so that a search
  // steps by the comparison's result instead of branching on it.
  QueueItem* runChild[2] = {nullptr, nullptr};
  QueueItem* runParent = nullptr;
};

// The index's two bytes live in the padding after `marked`; only its three
// links add to an entry, which was 24 bytes with 32-bit pointers and 32
// with 64-bit ones.
static_assert(sizeof(QueueItem) == (sizeof(void*) == 4 ? 24 + 12 : 32 + 24),
              "an entry is its fields and three index links, nothing more");

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_ITEM_H_
