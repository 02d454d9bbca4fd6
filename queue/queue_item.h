// One queued entry: a node of the queue's doubly linked list, and, when it
// ends a run of equal priorities, that run's node in the queue's run index.

#ifndef PRIOQ_QUEUE_QUEUE_ITEM_H_
#define PRIOQ_QUEUE_QUEUE_ITEM_H_

#include "prioq.h"

namespace prioq {

struct QueueItem {
  QueueItem* next;  // toward the tail; null at the tail
  QueueItem* prev;  // toward the head; null at the head
  bool marked;      // set once by MarkNext, never cleared
  // Whether the entry is a node of the run index, which it can be only as
  // the last entry of its run.
  bool runIndexed;
  // The index's colour bit, in the padding after `marked` like the flag
  // above; meaningful only while the entry is a node, like the links below.
  unsigned char runBalance;
  std::uint32_t key;
  std::uint32_t value;
  std::int32_t priority;
  // Links of the run index (queue/run_index.h). runChild[0] leads to lower
  // priorities, runChild[1] to higher ones: an array, so that a search
  // steps by the comparison's result instead of branching on it.
  QueueItem* runChild[2];
  QueueItem* runParent;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_ITEM_H_
