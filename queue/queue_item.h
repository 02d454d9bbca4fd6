// One queued entry: a node of the queue's doubly linked list; when it ends
// a run of equal priorities, that run's entry in the queue's run index; and
// a member of a chain in each index by key and by value, while the queue
// keeps those.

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
  // Whether a leaf of the run index holds the entry, which it can only as
  // the last entry of its run (queue/run_index.h). In the padding after
  // `marked`: it lets a removal tell, without a search or a look at the
  // next entry, whether the index must hear of it.
  bool runIndexed = false;
  std::uint32_t key = 0;
  std::uint32_t value = 0;
  std::int32_t priority = 0;
  // The next member of the entry's chain in the index by key and in the
  // index by value (queue/field_index.h); meaningful only while the queue
  // keeps that index.
  QueueItem* keyLink = nullptr;
  QueueItem* valueLink = nullptr;
};

// The run index's flag lives in the padding after `marked`, and its nodes
// are its own; only the word indexes' links add to an entry, which is 24
// bytes with 32-bit pointers and 32 with 64-bit ones without them. 32
// bytes are a 40-byte block of the Windows heap, 48 a 64-byte chunk of
// glibc's.
static_assert(sizeof(QueueItem) == (sizeof(void*) == 4 ? 24 + 8 : 32 + 16),
              "an entry is its fields and two index links, nothing more");

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_ITEM_H_
