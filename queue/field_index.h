// An index of the queue's entries by one of their 32-bit words, the key or
// the value, so that the searching operations find the first entry in
// queue order that carries a word without walking the list.
//
// A table of buckets, each the last entry of a circular chain of the
// entries whose word hashes to it, linked through one place in each entry
// (`Link`, an EntryId) and kept in queue order. So the first entry of a chain that
// carries a word is the first in the queue that does, and the queue's head,
// which Pop takes, is the first of its chain: it leaves without a search.
//
// An entry that joins or leaves the middle of its chain needs the member
// before it. The search for it walks two ways at once, along the chain from
// its first member and back along the queue's list from the entry, and
// stops at whichever finds it first: for distinct words the chain holds a
// few entries; when every entry carries one word, the entry before in the
// list is the one. Either walk passes only entries a walk of the list from
// the head would pass too.
//
// The table is the only memory of its own, allocated and resized by the
// queue's operations. Failing to allocate it never fails an operation: the
// index keeps the table it has, or the queue goes on without one. When the
// storage moves an entry, relocate() rewrites the places that name it.
//
// Everything here runs under the lock of the queue that owns the index.

#ifndef PRIOQ_QUEUE_FIELD_INDEX_H_
#define PRIOQ_QUEUE_FIELD_INDEX_H_

#include <stddef.h>

#include "prioq.h"
#include "queue/entry_store.h"
#include "queue/queue_item.h"
#include "queue/work_count.h"

namespace prioq {

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
class FieldIndex {
 public:
  // An index of the entries in `store`, inactive until built.
  explicit FieldIndex(EntryStore& store) noexcept : store_(store) {}
  ~FieldIndex() { drop(); }
  FieldIndex(const FieldIndex&) = delete;
  FieldIndex& operator=(const FieldIndex&) = delete;

  // Whether the index has a table and holds every entry of the queue.
  bool active() const noexcept { return buckets_ != nullptr; }

  // Builds the index over the queue's `count` entries from `head`, in
  // order, with a table for one of `sharing` indexes. Returns false, and
  // stays inactive, when the table cannot be allocated.
  bool build(EntryId head, std::uint32_t count, unsigned sharing) noexcept;

  // Frees the table; the index is inactive afterwards.
  void drop() noexcept;

  // Resizes the table when `count` or `sharing` has moved far enough from
  // what it was sized for, relinking every entry from `head`. Keeps the
  // table it has when a new one cannot be allocated. Requires active().
  void fit(EntryId head, std::uint32_t count, unsigned sharing) noexcept {
    if (count < fitsFrom_ || count > fitsTo_ || sharing != sharing_) {
      resize(head, count, sharing);
    }
  }

  // The first entry in queue order that carries `word`, or none. Requires
  // active().
  EntryId find(std::uint32_t word) const noexcept;

  // Adds `item`, already linked into the queue's list at its place and the
  // newest entry of its priority. Requires active().
  void insert(EntryId item) noexcept;

  // Takes out `item`, still linked into the queue's list. Requires active().
  void remove(EntryId item) noexcept;

  // The entry at `from` has just been copied to `to`, which the list links
  // in its place already: the chain and the bucket name `to` from now on.
  // Requires active().
  void relocate(EntryId from, EntryId to) noexcept;

  // Whether the table holds exactly the `count` entries from `head`, each
  // in the chain of its word's bucket, every chain in queue order. Walks
  // the list and every chain. Requires active().
  bool isWellFormed(EntryId head, std::uint32_t count) const noexcept;

  // The buckets of a table sized for `count` entries, for one of `sharing`
  // indexes: together they keep to about three bytes of table per entry,
  // and never fewer than 16 buckets each.
  static size_t bucketsFor(std::uint32_t count, unsigned sharing) noexcept;

#if defined(PRIOQ_COUNT_WORK)
  // What the index has done since it was made (queue/work_count.h).
  const WorkCount& work() const noexcept {
    return work_;
  }
#endif

 private:
  static size_t bucketOf(std::uint32_t word, size_t buckets) noexcept {
    // Fibonacci hashing spreads consecutive words over the whole 32 bits;
    // the product's high half then picks the bucket for any table size.
    const std::uint32_t mixed = word * 0x9E3779B1u;
    return static_cast<size_t>((static_cast<unsigned long long>(mixed) * buckets) >> 32);
  }
  size_t bucketOf(EntryId item) const noexcept {
    return bucketOf(store_[item].*Word, bucketCount_);
  }
  EntryId& linkOf(EntryId item) const noexcept {
    return store_[item].*Link;
  }

  // Makes the table the size bucketsFor(count, sharing) gives.
  void resize(EntryId head, std::uint32_t count, unsigned sharing) noexcept;
  // Takes `table` of `buckets`, with every entry linked in, for `sharing`.
  void adopt(EntryId* table, size_t buckets, unsigned sharing) noexcept;
  // Links every entry from `head`, in order, into `table`, which is empty.
  void linkAll(EntryId* table, size_t buckets, EntryId head) const noexcept;
  // Adds `item` behind the last member of its chain.
  void append(EntryId& last, EntryId item) const noexcept;
  // The member whose link names `item` in its chain, whose first member
  // `first` is not `item`; `back` is the entry before `item` in the list.
  EntryId memberBefore(EntryId item, EntryId back, EntryId first) const noexcept;

  EntryStore& store_;
  EntryId* buckets_ = nullptr;  // each the last member of its chain, or none
  size_t bucketCount_ = 0;
  // The counts for which the table keeps its size while shared `sharing_`
  // ways: between two thirds and five quarters of the buckets it would be
  // made with, so that a queue whose size hovers near a bound does not
  // resize over and over.
  std::uint32_t fitsFrom_ = 0;
  std::uint32_t fitsTo_ = 0;
  unsigned sharing_ = 0;
  PRIOQ_WORK_COUNTER
};

using KeyIndex = FieldIndex<&QueueItem::key, &QueueItem::keyLink>;
using ValueIndex = FieldIndex<&QueueItem::value, &QueueItem::valueLink>;

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
inline EntryId FieldIndex<Word, Link>::find(std::uint32_t word) const noexcept {
  const EntryId last = buckets_[bucketOf(word, bucketCount_)];
  if (last == kNoEntry) {
    return kNoEntry;
  }
  EntryId member = linkOf(last);
  for (;;) {
    const QueueItem& entry = store_[member];
    if (entry.*Word == word) {
      return member;
    }
    if (member == last) {
      return kNoEntry;
    }
    member = entry.*Link;
    PRIOQ_COUNT(chainMembersPassed, 1);
  }
}

}  // namespace prioq

#endif  // PRIOQ_QUEUE_FIELD_INDEX_H_
