// The word indexes' structural check, for the list's self-check
// (queue_list_check.cc).

#include "queue/field_index.h"

namespace prioq {

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
bool FieldIndex<Word, Link, Side>::isWellFormed(EntryId head, std::uint32_t count) const noexcept {
  // The bits: all clear while inactive; else the entries before the
  // frontier carry side_ and the frontier and those after it the other.
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  bool pastFrontier = false;
  const EntryId first = count == 0 ? kNoEntry : head;
  for (EntryId item = first; item != kNoEntry; item = store_[item].next) {
    pastFrontier = pastFrontier || item == frontier_;
    if (!active()) {
      if (sideOf(item)) return false;
    } else if (sideOf(item) != (pastFrontier ? !side_ : side_)) {
      return false;
    } else {
      ++(pastFrontier ? after : before);
    }
  }
  if (!active()) {
    return old_.buckets == nullptr && !moving();
  }
  // A move has its frontier in the queue, and an old table only during a
  // move; while the new table is filled, none of its buckets is read and
  // the frontier is the head.
  if (moving() != pastFrontier || (old_.buckets != nullptr && !moving()) ||
      filled_ > table_.count || (filling() && (!moving() || before != 0))) {
    return false;
  }
  return (filling() || tableIsWellFormed(current(), first, before)) &&
         (old_.buckets == nullptr || tableIsWellFormed(old(), first, after));
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
bool FieldIndex<Word, Link, Side>::tableIsWellFormed(View table, EntryId head,
                                                     std::uint32_t count) const noexcept {
  // Each chain: used entries of its bucket and the table's side, circular
  // within `count` steps.
  std::uint32_t members = 0;
  for (size_t bucket = 0; bucket < table.count; ++bucket) {
    const EntryId last = table.buckets[bucket];
    if (last == kNoEntry) {
      continue;
    }
    if (!store_.isUsed(last)) {
      return false;
    }
    EntryId member = last;
    do {
      member = linkOf(member);
      if (!store_.isUsed(member) || !isMember(member, bucket, table) || ++members > count) {
        return false;
      }
    } while (member != last);
  }
  if (members != count) {
    return false;
  }
  // In queue order: walking the list from the head, each entry of the
  // table's side must be the next member of its chain not yet seen.
  // `expected` points into each chain; it starts at every chain's first
  // member and, once the list is walked, has gone round every chain exactly
  // once, back to its first. Scratch space would be an allocation, so the
  // walk borrows the table: while it runs, each bucket holds the next
  // member expected.
  EntryId* const expected = table.buckets;
  for (size_t bucket = 0; bucket < table.count; ++bucket) {
    if (expected[bucket] != kNoEntry) {
      expected[bucket] = linkOf(expected[bucket]);
    }
  }
  bool inOrder = true;
  for (EntryId item = head; item != kNoEntry; item = store_[item].next) {
    if (sideOf(item) != table.side) {
      continue;
    }
    EntryId& next = expected[bucketOf(item, table)];
    if (next != item) {
      inOrder = false;
    }
    if (next != kNoEntry) {
      next = linkOf(next);
    }
  }
  // Give every bucket back its last member: the one before its first.
  for (size_t bucket = 0; bucket < table.count; ++bucket) {
    const EntryId first = expected[bucket];
    if (first == kNoEntry) {
      continue;
    }
    EntryId member = first;
    while (linkOf(member) != first) {
      member = linkOf(member);
    }
    expected[bucket] = member;
  }
  return inOrder;
}

template bool FieldIndex<&QueueItem::key, &QueueItem::keyLink, kKeySide>::isWellFormed(
    EntryId head, std::uint32_t count) const noexcept;
template bool FieldIndex<&QueueItem::value, &QueueItem::valueLink, kValueSide>::isWellFormed(
    EntryId head, std::uint32_t count) const noexcept;

}  // namespace prioq
