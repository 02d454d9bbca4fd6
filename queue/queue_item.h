// One queued entry: a node of the queue's doubly linked list; when it ends
// a run of equal priorities, that run's node in the queue's run index; and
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
  // Whether the entry is a node of the run index, which it can be only as
  // the last entry of its run.
  bool runIndexed = false;
  // The index's colour bit, in the padding after `marked` like the flag
  // above; meaningful only while the entry is a node, like the links below.
  unsigned char runColour = 0;
  std::uint32_t key = 0;
  std::uint32_t value = 0;
  std::int32_t priority = 0;
  // Links of the run index (queue/run_index.h). runChild[0] leads to lower
  // priorities, runChild[1] to higher ones: an array, so that a search
  // steps by the comparison's result instead of branching on it.
  QueueItem* runChild[2] = {nullptr, nullptr};
  QueueItem* runParent = nullptr;
  // The next member of the entry's chain in the index by key and in the
  // index by value (queue/field_index.h); meaningful only while the queue
  // keeps that index.
  QueueItem* keyLink = nullptr;
  QueueItem* valueLink = nullptr;
};

// The run index's two bytes live in the padding after `marked`; only the
// links add to an entry, which was 24 bytes with 32-bit pointers and 32
// with 64-bit ones: three for the run index, one for each word's index.
// 44 bytes are a 56-byte block of the Windows heap (48 before the word
// indexes), 72 an 80-byte chunk of glibc's (64 before).
static_assert(sizeof(QueueItem) == (sizeof(void*) == 4 ? 24 + 20 : 32 + 40),
              "an entry is its fields and five index links, nothing more");

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_ITEM_H_
