// One queued entry: a node of the queue's doubly linked list; when it ends
// a run of equal priorities, that run's entry in the queue's run index; and
// a member of a chain in each index by key and by value, while the queue
// keeps those. Entries live in the queue's own storage (entry_store.h) and
// name one another by their 32-bit place there, not by pointers: an entry
// is 32 bytes on every target, and the storage can move one.

#ifndef PRIOQ_QUEUE_QUEUE_ITEM_H_
#define PRIOQ_QUEUE_QUEUE_ITEM_H_

#include "prioq.h"

namespace prioq {

// An entry's place in its queue's storage. Places are numbered from 0; the
// highest number is never a place, so that a queue of 2^32 - 1 entries
// still has a word for none.
using EntryId = std::uint32_t;
constexpr EntryId kNoEntry = UINT32_MAX;

// Every field starts out none, false or zero, however the entry is made, so
// that a new entry is unmarked, unlinked and no run of the index.
//
// Entries carry no lock annotations: the queue's lock guards them, but an
// entry cannot name the lock of the queue that holds it (see queue_impl.h).
struct QueueItem {
  EntryId next = kNoEntry;  // toward the tail; none at the tail
  EntryId prev = kNoEntry;  // toward the head; none at the head
  std::uint32_t key = 0;
  std::uint32_t value = 0;
  std::int32_t priority = 0;
  // The next member of the entry's chain in the index by key and in the
  // index by value (queue/field_index.h); meaningful only while the queue
  // keeps that index.
  EntryId keyLink = kNoEntry;
  EntryId valueLink = kNoEntry;
  bool marked = false;  // set once by MarkNext, never cleared
  // Whether the run index keeps the entry as the last entry of its run
  // (queue/run_index.h). The list sets and clears it: it lets a removal
  // tell, without a search or a look at the next entry, whether the index
  // must hear of it.
  bool runIndexed = false;
  // Whether the slot is free, for the storage's own walks (entry_store.h);
  // a queued entry's is always false.
  bool freeSlot = false;
  // Which table of the index by key (bit kKeySide) and of the index by
  // value (kValueSide) holds the entry, so that an index can move its
  // entries into a new table a few at each call (queue/field_index.h); an
  // index's bit is clear while the queue does not keep that index.
  unsigned char indexSides = 0;
};

constexpr unsigned char kKeySide = 1;
constexpr unsigned char kValueSide = 2;

// Seven words and four bytes of flags: 32 bytes, so that two entries share
// a cache line and none straddles two, on 32-bit and 64-bit targets alike.
static_assert(sizeof(QueueItem) == 32, "an entry is its words and four flags, nothing more");

}  // namespace prioq

#endif  // PRIOQ_QUEUE_QUEUE_ITEM_H_
