// One queued entry: a node of the queue's doubly linked list.

#ifndef PRIOQ_QUEUE_QUEUE_ITEM_H_
#define PRIOQ_QUEUE_QUEUE_ITEM_H_

#include "prioq.h"

namespace prioq {

struct QueueItem {
  QueueItem* next;  // toward the tail; null at the tail
  QueueItem* prev;  // toward the head; null at the head
  bool marked;      // set once by MarkNext, never cleared
  std::uint32_t key;
  std::uint32_t value;
  std::int32_t priority;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_ITEM_H_
