// The word indexes' structural check, for the list's self-check
// (queue_list_check.cc).

#include "queue/field_index.h"

namespace prioq {

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
bool FieldIndex<Word, Link>::isWellFormed(EntryId head, std::uint32_t count) const noexcept {
  // Each chain: used entries of its bucket, circular within `count` steps.
  std::uint32_t members = 0;
  for (size_t bucket = 0; bucket < bucketCount_; ++bucket) {
    const EntryId last = buckets_[bucket];
    if (last == kNoEntry) {
      continue;
    }
    if (!store_.isUsed(last)) {
      return false;
    }
    EntryId member = last;
    do {
      member = linkOf(member);
      if (!store_.isUsed(member) || bucketOf(member) != bucket || ++members > count) {
        return false;
      }
    } while (member != last);
  }
  if (members != count) {
    return false;
  }
  // In queue order: walking the list from the head, each entry must be the
  // next member of its chain not yet seen. `expected` points into each
  // chain; it starts at every chain's first member and, once the list is
  // walked, has gone round every chain exactly once, back to its first.
  // Scratch space would be an allocation, so the walk borrows the table:
  // while it runs, each bucket holds the next member expected.
  EntryId* const expected = buckets_;
  for (size_t bucket = 0; bucket < bucketCount_; ++bucket) {
    if (expected[bucket] != kNoEntry) {
      expected[bucket] = linkOf(expected[bucket]);
    }
  }
  bool inOrder = true;
  for (EntryId item = count == 0 ? kNoEntry : head; item != kNoEntry; item = store_[item].next) {
    EntryId& next = expected[bucketOf(item)];
    if (next != item) {
      inOrder = false;
    }
    if (next != kNoEntry) {
      next = linkOf(next);
    }
  }
  // Give every bucket back its last member: the one before its first.
  for (size_t bucket = 0; bucket < bucketCount_; ++bucket) {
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

template bool FieldIndex<&QueueItem::key, &QueueItem::keyLink>::isWellFormed(
    EntryId head, std::uint32_t count) const noexcept;
template bool FieldIndex<&QueueItem::value, &QueueItem::valueLink>::isWellFormed(
    EntryId head, std::uint32_t count) const noexcept;

}  // namespace prioq
