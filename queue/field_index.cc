#include "queue/field_index.h"

#include "platform/allocate.h"
#include "queue/index_policy.h"

namespace prioq {
namespace {

std::uint32_t ClampToCount(size_t count) noexcept {
  if constexpr (sizeof(size_t) > sizeof(std::uint32_t)) {
    if (count > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<std::uint32_t>(count);
}

// A table of `buckets` buckets, not filled yet, or null.
EntryId* NewTableOrNull(size_t buckets) noexcept {
  if (buckets > static_cast<size_t>(-1) / sizeof(EntryId)) {
    return nullptr;
  }
  return static_cast<EntryId*>(platform::AllocateBlock(buckets * sizeof(EntryId)));
}

// Empties buckets [from, to) of `table`, a slice of a new table or all.
void FillBuckets(EntryId* table, size_t from, size_t to) noexcept {
  platform::KeepFillApart(table);
  for (size_t i = from; i < to; ++i) {
    table[i] = kNoEntry;
  }
}

}  // namespace

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
FieldIndex<Word, Link, Side>::~FieldIndex() {
  platform::FreeBlock(table_.buckets);
  platform::FreeBlock(old_.buckets);
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
size_t FieldIndex<Word, Link, Side>::bucketsFor(std::uint32_t count, unsigned sharing) noexcept {
  // Three bytes of table per entry, shared among the indexes the queue
  // keeps: chains of one to two entries for an index alone.
  constexpr size_t kFewest = 16;
  const size_t buckets = static_cast<size_t>(count) * 3 / (sharing * sizeof(EntryId));
  return buckets > kFewest ? buckets : kFewest;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::append(EntryId& last, EntryId item) const noexcept {
  if (last == kNoEntry) {
    linkOf(item) = item;
  } else {
    linkOf(item) = linkOf(last);
    linkOf(last) = item;
  }
  last = item;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
bool FieldIndex<Word, Link, Side>::build(EntryId head, std::uint32_t count,
                                         unsigned sharing) noexcept {
  const size_t buckets = bucketsFor(count, sharing);
  EntryId* table = NewTableOrNull(buckets);
  if (table == nullptr) {
    return false;
  }
  startMove(table, buckets, head, sharing);
  return true;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::startMove(EntryId* buckets, size_t count, EntryId head,
                                             unsigned sharing) noexcept {
  // Every entry carries the old side_ (an inactive index's entries all
  // carry false), so flipping it leaves them all outside the new table.
  PRIOQ_COUNT(tablesBuilt, 1);
  old_ = table_;
  table_ = {buckets, count};
  filled_ = 0;
  side_ = !side_;
  frontier_ = head;
  setFits(count, sharing);
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::fillRest() noexcept {
  FillBuckets(table_.buckets, filled_, table_.count);
  filled_ = table_.count;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::advance(std::uint32_t entries) noexcept {
  // The frontier is the first entry in queue order outside the new table,
  // so it is the first member of its chain in the old one, and every entry
  // of the new table stands before it: it leaves the one and joins the
  // other at their ends.
  if (filling()) {
    const size_t rest = table_.count - filled_;
    const size_t now = rest < IndexPolicy::kBucketsFilledPerCall
                           ? rest
                           : size_t{IndexPolicy::kBucketsFilledPerCall};
    FillBuckets(table_.buckets, filled_, filled_ + now);
    filled_ += now;
    if (filling()) {
      return;
    }
  }
  const View from = old();
  const View to = current();
  for (; entries > 0 && moving(); --entries) {
    const EntryId item = frontier_;
    const EntryId next = store_[item].next;
    if (from.buckets != nullptr) {
      EntryId& last = from.buckets[bucketOf(item, from)];
      if (last == item) {
        last = kNoEntry;
      } else {
        linkOf(last) = linkOf(item);
      }
    }
    append(to.buckets[bucketOf(item, to)], item);
    setSide(item, side_);
    PRIOQ_COUNT(entriesMovedIntoTable, 1);
    passFrontier(next);
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::passFrontier(EntryId next) noexcept {
  frontier_ = next;
  if (next == kNoEntry) {
    fillRest();  // the queue emptied while the table was filled: rare
    store_.giveBack(old_.buckets);
    old_ = {};
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::drop(EntryId head) noexcept {
  for (EntryId item = head; item != kNoEntry; item = store_[item].next) {
    setSide(item, false);
  }
  store_.giveBack(table_.buckets);
  store_.giveBack(old_.buckets);
  table_ = {};
  old_ = {};
  frontier_ = kNoEntry;
  filled_ = 0;
  side_ = false;
  fitsFrom_ = 0;
  fitsTo_ = 0;
  sharing_ = 0;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::resize(EntryId head, std::uint32_t count,
                                          unsigned sharing) noexcept {
  const size_t buckets = bucketsFor(count, sharing);
  if (buckets == table_.count) {
    setFits(buckets, sharing);  // only the sharing changed
    return;
  }
  EntryId* table = NewTableOrNull(buckets);
  if (table == nullptr) {
    // Longer or emptier chains, but still right. The table is kept for the
    // counts it fits with this sharing and for this one, so that a resize
    // is tried again once the count leaves them; that it fitted none after
    // share() must not keep it at every count below this one.
    setFits(table_.count, sharing);
    fitsFrom_ = count < fitsFrom_ ? count : fitsFrom_;
    fitsTo_ = count > fitsTo_ ? count : fitsTo_;
    return;
  }
  startMove(table, buckets, head, sharing);
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::setFits(size_t buckets, unsigned sharing) noexcept {
  sharing_ = sharing;
  // bucketsFor(count) is max(16, count * 3 / per) and rises with count:
  // the table fits from the least count that asks for four fifths of its
  // buckets to the most that asks for one and a half times as many. In
  // size_t, native on every target (no 64-bit division on 32-bit x86); a
  // table too large for the sums fits every count, and only a change of
  // the sharing resizes it.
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

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
EntryId FieldIndex<Word, Link, Side>::findWhileMoving(std::uint32_t word) noexcept {
  if (!filling()) {
    const EntryId found = lookIn(current(), word);
    if (found != kNoEntry) {
      return found;  // before every entry of the other table
    }
  }
  return old_.buckets != nullptr ? lookIn(old(), word) : scanFromFrontier(word);
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
EntryId FieldIndex<Word, Link, Side>::scanFromFrontier(std::uint32_t word) const noexcept {
  // The first table is still being built: of the entries outside it that
  // carry `word`, the one of the highest priority is the first in queue
  // order, unless others share that priority; then the list decides, from
  // the frontier (the first entry outside the table).
  EntryId best = kNoEntry;
  std::int32_t bestPriority = 0;
  bool tied = false;
  const bool outside = !side_;
  // The words it compares are captured by value, so that the stores of a
  // scan cannot make the compiler read them again at every entry.
  const auto consider = [=, &best, &bestPriority, &tied](EntryId id, const QueueItem& entry) {
    PRIOQ_COUNT(slotsScanned, 1);
    if (entry.*Word != word || ((entry.indexSides & Side) != 0) != outside) {
      return;
    }
    if (best == kNoEntry || entry.priority > bestPriority) {
      best = id;
      bestPriority = entry.priority;
      tied = false;
    } else if (entry.priority == bestPriority) {
      tied = true;
    }
  };
  store_.forEachTagged(kTagWord, EntryStore::tagOf(word), consider);
  if (!tied) {
    return best;
  }
  EntryId item = frontier_;
  while (store_[item].*Word != word) {
    item = store_[item].next;
    PRIOQ_COUNT(entriesPassed, 1);
  }
  return item;
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::insert(EntryId item) noexcept {
  if (moving()) {
    insertWhileMoving(item);
  } else {
    insertInto(settled(), item);
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::remove(EntryId item) noexcept {
  if (moving()) {
    removeWhileMoving(item);
  } else {
    removeFrom(settled(), item);
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::insertWhileMoving(EntryId item) noexcept {
  // A new entry stands behind every entry of its priority, so it is before
  // the frontier exactly when its priority is above the frontier's.
  bool before = store_[item].priority > store_[frontier_].priority;
  if (before && filling()) {
    frontier_ = item;  // the new head: no entry joins a table being filled
    before = false;
  }
  const View table = before ? current() : old();
  if (table.buckets != nullptr) {
    insertInto(table, item);
  } else {
    setSide(item, !side_);
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::insertInto(View table, EntryId item) noexcept {
  QueueItem& entry = store_[item];
  entry.indexSides =
      static_cast<unsigned char>(table.side ? entry.indexSides | Side : entry.indexSides & ~Side);
  const size_t bucket = bucketOf(item, table);
  EntryId& last = table.buckets[bucket];
  // The entry before it in the list, when in its bucket, is the member
  // before it: always so when every entry carries one word.
  const EntryId prev = entry.prev;
  if (last != kNoEntry && prev != kNoEntry && isMember(prev, bucket, table)) {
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
    if (isMember(back, bucket, table)) {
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

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
EntryId FieldIndex<Word, Link, Side>::memberBefore(View table, EntryId item, EntryId back,
                                                   EntryId first) const noexcept {
  // `first` stands before `item` in the list too, so the walk back along
  // the list meets a member of the bucket before it runs out.
  const size_t bucket = bucketOf(item, table);
  EntryId along = first;
  for (;;) {
    if (isMember(back, bucket, table)) {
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

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::removeWhileMoving(EntryId item) noexcept {
  const View table = viewOf(item);
  if (table.buckets != nullptr) {
    removeFrom(table, item);
  }
  if (item == frontier_) {
    passFrontier(store_[item].next);
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::removeFrom(View table, EntryId item) noexcept {
  EntryId& last = table.buckets[bucketOf(item, table)];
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
  const EntryId before = memberBefore(table, item, store_[item].prev, first);
  linkOf(before) = linkOf(item);
  if (item == last) {
    last = before;
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::relocate(EntryId from, EntryId to) noexcept {
  const View table = viewOf(to);
  if (table.buckets != nullptr) {
    relocateIn(table, from, to);
  }
  if (frontier_ == from) {
    frontier_ = to;
  }
}

template <std::uint32_t QueueItem::*Word, EntryId QueueItem::*Link, unsigned char Side>
void FieldIndex<Word, Link, Side>::relocateIn(View table, EntryId from, EntryId to) noexcept {
  EntryId& last = table.buckets[bucketOf(to, table)];
  if (linkOf(to) == from) {
    linkOf(to) = to;  // alone in its chain
  } else {
    // The member that names it: the last when it is the first, else found
    // as a removal finds it. `to` is linked into the list already, so the
    // walk back starts at its predecessor there.
    const EntryId first = linkOf(last);
    const EntryId before = first == from ? last : memberBefore(table, from, store_[to].prev, first);
    linkOf(before) = to;
  }
  if (last == from) {
    last = to;
  }
}

template class FieldIndex<&QueueItem::key, &QueueItem::keyLink, kKeySide>;
template class FieldIndex<&QueueItem::value, &QueueItem::valueLink, kValueSide>;

}  // namespace prioq
