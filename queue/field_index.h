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
// Building a table, or resizing one, links every entry, which in a large
// queue would hold the lock for as long as a walk of the whole list, and
// even filling a large new table with empty buckets takes the system's
// first touch of every page. So the index fills a new table a slice at a
// time, then moves the entries into it a few at a time (advance()), in
// queue order from the head: the entries before the `frontier` are in the
// new table, the frontier and those after it in the old one, or, while the
// first table is built, in none; while the table is still being filled,
// the frontier is the head. Each entry's bit `Side` of indexSides says
// which table holds it, and the index's side_ names the new one: flipping
// side_ when a move starts puts every entry outside the new table at once.
// Every search stays exact meanwhile: the new table holds the entries
// before every other, so a match there is the first; else the old table
// answers for the rest, or, with none, a scan of the storage, which reads
// the entries' tags (a byte of each word, entry_store.h) in the order of
// places, and only the entries whose tag of the word matches: a sixteenth
// of the entries' bytes, streamed, where a walk of the list waits on every
// step. An entry pushed during a move goes before the frontier exactly
// when its priority is above the frontier's, and joins that table, or,
// while the table is still being filled, becomes the frontier itself; a
// removal or a move of the frontier passes it on.
//
// The tables are the only memory of their own, allocated by the queue's
// operations and handed to the storage to free after the lock
// (EntryStore::giveBack). Failing to allocate one never fails an
// operation: the index keeps the table it has, or the queue goes on
// without one. When the storage moves an entry, relocate() rewrites the
// places that name it.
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

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
class FieldIndex {
 public:
  // An index of the entries in `store`, inactive until built.
  explicit FieldIndex(EntryStore& store) noexcept : store_(store) {}
  // Frees the tables at once: the queue is going away.
  ~FieldIndex();
  FieldIndex(const FieldIndex&) = delete;
  FieldIndex& operator=(const FieldIndex&) = delete;

  // Whether the index has a table and answers searches.
  bool active() const noexcept { return table_.buckets != nullptr; }
  // Whether it is moving entries into a new table; advance() moves more.
  bool moving() const noexcept { return frontier_ != kNoEntry; }
  // While moving, the first entry in queue order outside the new table.
  EntryId frontier() const noexcept { return frontier_; }

  // Starts an index over the queue's `count` entries from `head`, in
  // order, with a table for one of `sharing` indexes, into which the
  // upkeep (keepUp) then fills buckets and moves entries. Returns false,
  // and stays inactive, when the table cannot be allocated. Requires
  // !active().
  bool build(EntryId head, std::uint32_t count, unsigned sharing) noexcept;

  // Hands the tables to the storage to free; the index is inactive
  // afterwards. Clears the bit of every entry from `head`, so it is meant
  // for a small queue. Requires active().
  void drop(EntryId head) noexcept;

  // The upkeep after a change of the queue: while a move is on, moves
  // `entries` entries (advance()); otherwise starts moving the entries into
  // a table of another size when `count` has moved far enough from what
  // the table was sized for, or the sharing has changed, keeping the table
  // it has when a new one cannot be allocated. Requires active().
  void keepUp(EntryId head, std::uint32_t count, std::uint32_t entries) noexcept {
    if (moving()) {
      advance(entries);
    } else if (count < fitsFrom_ || count > fitsTo_) {
      resize(head, count, sharing_);
    }
  }

  // The table is to be one of `sharing` indexes from now on: resized by the
  // next keepUp() once no move is on. Requires active().
  void share(unsigned sharing) noexcept {
    if (sharing != sharing_) {
      sharing_ = sharing;
      fitsFrom_ = 1;  // no count fits
      fitsTo_ = 0;
    }
  }

  // Fills up to IndexPolicy::kBucketsFilledPerCall buckets of a new table
  // still being filled, and once it is filled moves up to `entries`
  // entries from the frontier into it; the last one out of the old table
  // hands it to the storage.
  void advance(std::uint32_t entries) noexcept;

  // The first entry in queue order that carries `word`, or none. Requires
  // active().
  EntryId find(std::uint32_t word) noexcept;

  // Adds `item`, already linked into the queue's list at its place and the
  // newest entry of its priority, and sets its bit. Requires active().
  void insert(EntryId item) noexcept;

  // Takes out `item`, still linked into the queue's list. Requires active().
  void remove(EntryId item) noexcept;

  // The entry at `from` has just been copied to `to`, which the list links
  // in its place already: the chain, the bucket and the frontier name `to`
  // from now on. Requires active().
  void relocate(EntryId from, EntryId to) noexcept;

  // Whether the tables hold exactly the `count` entries from `head`, each
  // in the chain of its word's bucket in the table its bit names, every
  // chain in queue order, and the bits agree with the frontier (all clear
  // while inactive). Walks the list and every chain (field_index_check.cc).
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
  // One table: its buckets and how many.
  struct Table {
    EntryId* buckets = nullptr;  // each the last member of its chain, or none
    size_t count = 0;
  };
  // A table as the steps below see it, with the bit its members carry:
  // while a move is on, the entries beside a member in the list may belong
  // to the other table (`mixed`), and only the bit tells. Small, so that
  // it is passed in registers where the calling convention allows (two
  // words on 64-bit Linux); a table never has more buckets than three
  // quarters of 2^32.
  struct View {
    EntryId* buckets;
    std::uint32_t count;
    bool side;
    bool mixed;
  };
  View current() const noexcept {
    return {table_.buckets, static_cast<std::uint32_t>(table_.count), side_, moving()};
  }
  // The table while no move is on, every entry its member.
  View settled() const noexcept {
    return {table_.buckets, static_cast<std::uint32_t>(table_.count), side_, false};
  }
  View old() const noexcept {
    return {old_.buckets, static_cast<std::uint32_t>(old_.count), !side_, true};
  }
  // The table that holds `item`: the old one may be none.
  View viewOf(EntryId item) const noexcept {
    return sideOf(item) == side_ ? current() : old();
  }

  static size_t bucketOf(std::uint32_t word, size_t buckets) noexcept {
    // Fibonacci hashing spreads consecutive words over the whole 32 bits;
    // the product's high half then picks the bucket for any table size.
    const std::uint32_t mixed = word * 0x9E3779B1u;
    return static_cast<size_t>((static_cast<unsigned long long>(mixed) * buckets) >> 32);
  }
  size_t bucketOf(EntryId item, View table) const noexcept {
    return bucketOf(store_[item].*Word, table.count);
  }
  // Whether `item` is a member of `bucket` in `table`.
  bool isMember(EntryId item, size_t bucket, View table) const noexcept {
    return (!table.mixed || sideOf(item) == table.side) && bucketOf(item, table) == bucket;
  }
  EntryId& linkOf(EntryId item) const noexcept {
    return store_[item].*Link;
  }
  bool sideOf(EntryId item) const noexcept {
    return (store_[item].indexSides & Side) != 0;
  }
  void setSide(EntryId item, bool side) const noexcept {
    unsigned char& sides = store_[item].indexSides;
    sides = static_cast<unsigned char>(side ? sides | Side : sides & ~Side);
  }

  // Starts a move into a table sized bucketsFor(count, sharing).
  void resize(EntryId head, std::uint32_t count, unsigned sharing) noexcept;
  // Takes a table of `buckets` for `sharing` as the new one, from `head`.
  void startMove(EntryId* buckets, size_t count, EntryId head, unsigned sharing) noexcept;
  // The frontier is now `next`; with none, the move is over.
  void passFrontier(EntryId next) noexcept;
  // The table's bounds of count for `buckets` shared `sharing` ways.
  void setFits(size_t buckets, unsigned sharing) noexcept;

  // Which of the storage's tags of an entry is this word's.
  static constexpr EntryStore::TagWord kTagWord =
      Side == kKeySide ? EntryStore::kKeyTag : EntryStore::kValueTag;

  // Whether the new table's buckets are not all empty or in use yet.
  bool filling() const noexcept {
    return filled_ < table_.count;
  }
  // Fills every bucket of the new table still to be filled.
  void fillRest() noexcept;

  // The table's first member in queue order that carries `word`.
  EntryId lookIn(View table, std::uint32_t word) const noexcept;
  // find() while moving.
  EntryId findWhileMoving(std::uint32_t word) noexcept;
  // find() for the entries from the frontier on, which no table holds.
  EntryId scanFromFrontier(std::uint32_t word) const noexcept;

  void insertWhileMoving(EntryId item) noexcept;
  void removeWhileMoving(EntryId item) noexcept;
  // The steps of insert() and remove(), inlined into their fast paths.
  [[gnu::always_inline]] inline void insertInto(View table, EntryId item) noexcept;
  [[gnu::always_inline]] inline void removeFrom(View table, EntryId item) noexcept;
  void relocateIn(View table, EntryId from, EntryId to) noexcept;
  // Adds `item` behind the last member of its chain.
  void append(EntryId& last, EntryId item) const noexcept;
  // The member whose link names `item` in its chain, whose first member
  // `first` is not `item`; `back` is the entry before `item` in the list.
  EntryId memberBefore(View table, EntryId item, EntryId back, EntryId first) const noexcept;

  // Whether `table` holds exactly the `count` entries of its side from
  // `head`, in queue order (field_index_check.cc).
  bool tableIsWellFormed(View table, EntryId head, std::uint32_t count) const noexcept;

  EntryStore& store_;
  Table table_;  // every entry; while moving, those before the frontier
  Table old_;    // while a resize moves: the frontier and after; else none
  EntryId frontier_ = kNoEntry;
  size_t filled_ = 0;  // the buckets of table_ filled, from the first
  bool side_ = false;  // the bit the entries of table_ carry
  // The counts for which the table keeps its size while shared `sharing_`
  // ways: between two thirds and five quarters of the buckets it would be
  // made with, so that a queue whose size hovers near a bound does not
  // resize over and over.
  std::uint32_t fitsFrom_ = 0;
  std::uint32_t fitsTo_ = 0;
  unsigned sharing_ = 0;
  PRIOQ_WORK_COUNTER
};

using KeyIndex = FieldIndex<&QueueItem::key, &QueueItem::keyLink, kKeySide>;
using ValueIndex = FieldIndex<&QueueItem::value, &QueueItem::valueLink, kValueSide>;

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
inline EntryId FieldIndex<Word, Link, Side>::lookIn(View table, std::uint32_t word) const noexcept {
  const EntryId last = table.buckets[bucketOf(word, table.count)];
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

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
inline EntryId FieldIndex<Word, Link, Side>::find(std::uint32_t word) noexcept {
  return moving() ? findWhileMoving(word) : lookIn(settled(), word);
}

}  // namespace prioq

#endif  // PRIOQ_QUEUE_FIELD_INDEX_H_
