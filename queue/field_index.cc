#include "queue/field_index.h"

#include "platform/allocate.h"

namespace prioq {
namespace {

std::uint32_t ClampToCount(size_t count) noexcept {
  if constexpr (sizeof(size_t) > sizeof(std::uint32_t)) {
    if (count > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<std::uint32_t>(count);
}

// A table of `buckets` empty buckets, or null. The empty asm between the
// allocation and the filling keeps the optimiser from folding the two into
// one call of calloc, so that the library allocates through malloc alone.
EntryId* NewTableOrNull(size_t buckets) noexcept {
  if (buckets > static_cast<size_t>(-1) / sizeof(EntryId)) {
    return nullptr;
  }
  void* block = platform::AllocateBlock(buckets * sizeof(EntryId));
  if (block == nullptr) {
    return nullptr;
  }
  __asm__ __volatile__("" : : "r"(block) : "memory");
  EntryId* table = static_cast<EntryId*>(block);
  for (size_t i = 0; i < buckets; ++i) {
    table[i] = kNoEntry;
  }
  return table;
}

}  // namespace

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
size_t FieldIndex<Word, Link>::bucketsFor(std::uint32_t count, unsigned sharing) noexcept {
  // Three bytes of table per entry, shared among the indexes the queue
  // keeps: chains of one to two entries for an index alone.
  constexpr size_t kFewest = 16;
  const size_t buckets = static_cast<size_t>(count) * 3 / (sharing * sizeof(EntryId));
  return buckets > kFewest ? buckets : kFewest;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::append(EntryId& last, EntryId item) const noexcept {
  if (last == kNoEntry) {
    linkOf(item) = item;
  } else {
    linkOf(item) = linkOf(last);
    linkOf(last) = item;
  }
  last = item;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::linkAll(EntryId* table, size_t buckets, EntryId head) const noexcept {
  // In queue order, each entry goes behind the last member of its chain.
  for (EntryId item = head; item != kNoEntry; item = store_[item].next) {
    append(table[bucketOf(store_[item].*Word, buckets)], item);
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
bool FieldIndex<Word, Link>::build(EntryId head, std::uint32_t count, unsigned sharing) noexcept {
  const size_t buckets = bucketsFor(count, sharing);
  EntryId* table = NewTableOrNull(buckets);
  if (table == nullptr) {
    return false;
  }
  linkAll(table, buckets, head);
  PRIOQ_COUNT(tablesBuilt, 1);
  adopt(table, buckets, sharing);
  return true;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::drop() noexcept {
  platform::FreeBlock(buckets_);
  buckets_ = nullptr;
  bucketCount_ = 0;
  fitsFrom_ = 0;
  fitsTo_ = 0;
  sharing_ = 0;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::resize(EntryId head, std::uint32_t count, unsigned sharing) noexcept {
  const size_t buckets = bucketsFor(count, sharing);
  if (buckets == bucketCount_) {
    adopt(buckets_, bucketCount_, sharing);  // only the sharing changed
    return;
  }
  EntryId* table = NewTableOrNull(buckets);
  if (table == nullptr) {
    // Longer or emptier chains, but still right; tried again once the
    // count has moved on.
    fitsFrom_ = count < fitsFrom_ ? count : fitsFrom_;
    fitsTo_ = count > fitsTo_ ? count : fitsTo_;
    sharing_ = sharing;
    return;
  }
  linkAll(table, buckets, head);
  PRIOQ_COUNT(tablesBuilt, 1);
  platform::FreeBlock(buckets_);
  adopt(table, buckets, sharing);
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::adopt(EntryId* table, size_t buckets, unsigned sharing) noexcept {
  buckets_ = table;
  bucketCount_ = buckets;
  sharing_ = sharing;
  // bucketsFor(count) is max(16, count * 3 / per) and rises with count:
  // the table fits from the least count that asks for four fifths of its
  // buckets to the most that asks for one and a half times as many. In
  // size_t, native on every target (no 64-bit division on 32-bit x86); a
  // table too large for the sums is never resized again.
  const size_t per = sharing * sizeof(EntryId);
  if (buckets > static_cast<size_t>(-1) / 64) {
    fitsFrom_ = 0;
    fitsTo_ = UINT32_MAX;
    return;
  }
  const size_t most = (buckets * 3 / 2 + 1) * per;  // a count below most / 3
  const size_t fewest = (buckets * 4 + 4) / 5;      // ceil(4 * buckets / 5)
  fitsFrom_ = ClampToCount(fewest <= 16 ? 0 : (fewest * per + 2) / 3);
  fitsTo_ = ClampToCount((most - 1) / 3);
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::insert(EntryId item) noexcept {
  const QueueItem& entry = store_[item];
  const size_t bucket = bucketOf(entry.*Word, bucketCount_);
  EntryId& last = buckets_[bucket];
  // The entry before it in the list, when in its bucket, is the member
  // before it: always so when every entry carries one word.
  const EntryId prev = entry.prev;
  if (last != kNoEntry && prev != kNoEntry && bucketOf(prev) == bucket) {
    linkOf(item) = linkOf(prev);
    linkOf(prev) = item;
    if (last == prev) {
      last = item;
    }
    return;
  }
  // The newest entry of its priority stands behind every member of the
  // same or a higher priority and before every member of a lower one.
  if (last == kNoEntry || store_[last].priority >= entry.priority) {
    append(last, item);
    return;
  }
  const EntryId first = linkOf(last);
  if (store_[first].priority < entry.priority) {
    linkOf(item) = first;
    linkOf(last) = item;
    return;
  }
  // Somewhere between the first member and the last, which is below it.
  // Along the chain, the member before it is the last of its priority or
  // above; back along the list, the nearest entry in its bucket.
  EntryId along = first;
  EntryId back = store_[prev].prev;
  EntryId before;
  for (;;) {
    if (bucketOf(back) == bucket) {
      before = back;
      break;
    }
    if (store_[linkOf(along)].priority < entry.priority) {
      before = along;
      break;
    }
    along = linkOf(along);
    back = store_[back].prev;
    PRIOQ_COUNT(chainMembersPassed, 1);
    PRIOQ_COUNT(entriesPassed, 1);
  }
  linkOf(item) = linkOf(before);
  linkOf(before) = item;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
EntryId FieldIndex<Word, Link>::memberBefore(EntryId item, EntryId back,
                                             EntryId first) const noexcept {
  // `first` stands before `item` in the list too, so the walk back along
  // the list meets a member of the bucket before it runs out.
  const size_t bucket = bucketOf(item);
  EntryId along = first;
  for (;;) {
    if (bucketOf(back) == bucket) {
      return back;
    }
    if (linkOf(along) == item) {
      return along;
    }
    along = linkOf(along);
    back = store_[back].prev;
    PRIOQ_COUNT(chainMembersPassed, 1);
    PRIOQ_COUNT(entriesPassed, 1);
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::remove(EntryId item) noexcept {
  EntryId& last = buckets_[bucketOf(item)];
  const EntryId first = linkOf(last);
  if (item == first) {
    // The head of the queue is always the first of its chain.
    if (item == last) {
      last = kNoEntry;
    } else {
      linkOf(last) = linkOf(item);
    }
    return;
  }
  const EntryId before = memberBefore(item, store_[item].prev, first);
  linkOf(before) = linkOf(item);
  if (item == last) {
    last = before;
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link>
void FieldIndex<Word, Link>::relocate(EntryId from, EntryId to) noexcept {
  EntryId& last = buckets_[bucketOf(to)];
  if (linkOf(to) == from) {
    linkOf(to) = to;  // alone in its chain
  } else {
    // The member that names it: the last when it is the first, else found
    // as a removal finds it. `to` is linked into the list already, so the
    // walk back starts at its predecessor there.
    const EntryId first = linkOf(last);
    const EntryId before = first == from ? last : memberBefore(from, store_[to].prev, first);
    linkOf(before) = to;
  }
  if (last == from) {
    last = to;
  }
}

template class FieldIndex<&QueueItem::key, &QueueItem::keyLink>;
template class FieldIndex<&QueueItem::value, &QueueItem::valueLink>;

}  // namespace prioq
