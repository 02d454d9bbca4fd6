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

}  // namespace

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
size_t FieldIndex<Word, Link>::bucketsFor(std::uint32_t count, unsigned sharing) noexcept {
  // Three bytes of table per entry, shared among the indexes the queue
  // keeps: chains of one to two entries with 32-bit pointers, two to four
  // with 64-bit ones, for an index alone.
  constexpr size_t kFewest = 16;
  const size_t buckets = static_cast<size_t>(count) * 3 / (sharing * sizeof(QueueItem*));
  return buckets > kFewest ? buckets : kFewest;
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
void FieldIndex<Word, Link>::append(QueueItem*& last, QueueItem* item) noexcept {
  if (last == nullptr) {
    item->*Link = item;
  } else {
    item->*Link = last->*Link;
    last->*Link = item;
  }
  last = item;
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
void FieldIndex<Word, Link>::linkAll(QueueItem** table, size_t buckets, QueueItem* head) noexcept {
  // In queue order, each entry goes behind the last member of its chain.
  for (QueueItem* item = head; item != nullptr; item = item->next) {
    append(table[bucketOf(item->*Word, buckets)], item);
  }
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
bool FieldIndex<Word, Link>::build(QueueItem* head, std::uint32_t count,
                                   unsigned sharing) noexcept {
  const size_t buckets = bucketsFor(count, sharing);
  QueueItem** table = platform::NewPointerArrayOrNull<QueueItem>(buckets);
  if (table == nullptr) {
    return false;
  }
  linkAll(table, buckets, head);
  PRIOQ_COUNT(tablesBuilt, 1);
  adopt(table, buckets, sharing);
  return true;
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
void FieldIndex<Word, Link>::drop() noexcept {
  platform::FreeBlock(buckets_);
  buckets_ = nullptr;
  bucketCount_ = 0;
  fitsFrom_ = 0;
  fitsTo_ = 0;
  sharing_ = 0;
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
void FieldIndex<Word, Link>::resize(QueueItem* head, std::uint32_t count,
                                    unsigned sharing) noexcept {
  const size_t buckets = bucketsFor(count, sharing);
  if (buckets == bucketCount_) {
    adopt(buckets_, bucketCount_, sharing);  // only the sharing changed
    return;
  }
  QueueItem** table = platform::NewPointerArrayOrNull<QueueItem>(buckets);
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

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
void FieldIndex<Word, Link>::adopt(QueueItem** table, size_t buckets, unsigned sharing) noexcept {
  buckets_ = table;
  bucketCount_ = buckets;
  sharing_ = sharing;
  // bucketsFor(count) is max(16, count * 3 / per) and rises with count:
  // the table fits from the least count that asks for four fifths of its
  // buckets to the most that asks for one and a half times as many. In
  // size_t, native on every target (no 64-bit division on 32-bit x86); a
  // table too large for the sums is never resized again.
  const size_t per = sharing * sizeof(QueueItem*);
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

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
void FieldIndex<Word, Link>::insert(QueueItem* item) noexcept {
  const size_t bucket = bucketOf(item);
  QueueItem*& last = buckets_[bucket];
  // The entry before it in the list, when in its bucket, is the member
  // before it: always so when every entry carries one word.
  QueueItem* prev = item->prev;
  if (last != nullptr && prev != nullptr && bucketOf(prev) == bucket) {
    item->*Link = prev->*Link;
    prev->*Link = item;
    if (last == prev) {
      last = item;
    }
    return;
  }
  // The newest entry of its priority stands behind every member of the
  // same or a higher priority and before every member of a lower one.
  if (last == nullptr || last->priority >= item->priority) {
    append(last, item);
    return;
  }
  QueueItem* first = last->*Link;
  if (first->priority < item->priority) {
    item->*Link = first;
    last->*Link = item;
    return;
  }
  // Somewhere between the first member and the last, which is below it.
  // Along the chain, the member before it is the last of its priority or
  // above; back along the list, the nearest entry in its bucket.
  QueueItem* along = first;
  QueueItem* back = prev->prev;
  QueueItem* before;
  for (;;) {
    if (bucketOf(back) == bucket) {
      before = back;
      break;
    }
    if ((along->*Link)->priority < item->priority) {
      before = along;
      break;
    }
    along = along->*Link;
    back = back->prev;
    PRIOQ_COUNT(chainMembersPassed, 1);
    PRIOQ_COUNT(entriesPassed, 1);
  }
  item->*Link = before->*Link;
  before->*Link = item;
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
QueueItem* FieldIndex<Word, Link>::memberBefore(const QueueItem* item,
                                                QueueItem* first) const noexcept {
  // `first` stands before `item` in the list too, so the walk back along
  // the list meets a member of the bucket before it runs out.
  const size_t bucket = bucketOf(item);
  QueueItem* along = first;
  QueueItem* back = item->prev;
  for (;;) {
    if (bucketOf(back) == bucket) {
      return back;
    }
    if (along->*Link == item) {
      return along;
    }
    along = along->*Link;
    back = back->prev;
    PRIOQ_COUNT(chainMembersPassed, 1);
    PRIOQ_COUNT(entriesPassed, 1);
  }
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
void FieldIndex<Word, Link>::remove(QueueItem* item) noexcept {
  QueueItem*& last = buckets_[bucketOf(item)];
  QueueItem* first = last->*Link;
  if (item == first) {
    // The head of the queue is always the first of its chain.
    if (item == last) {
      last = nullptr;
    } else {
      last->*Link = item->*Link;
    }
    return;
  }
  QueueItem* before = memberBefore(item, first);
  before->*Link = item->*Link;
  if (item == last) {
    last = before;
  }
}

template <std::uint32_t QueueItem::*Word, QueueItem* QueueItem::*Link>
bool FieldIndex<Word, Link>::isWellFormed(const QueueItem* head,
                                          std::uint32_t count) const noexcept {
  // Each chain: members of its bucket, circular within `count` steps.
  std::uint32_t members = 0;
  for (size_t bucket = 0; bucket < bucketCount_; ++bucket) {
    const QueueItem* last = buckets_[bucket];
    if (last == nullptr) {
      continue;
    }
    const QueueItem* member = last;
    do {
      member = member->*Link;
      if (member == nullptr || bucketOf(member) != bucket || ++members > count) {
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
  QueueItem** const expected = buckets_;
  for (size_t bucket = 0; bucket < bucketCount_; ++bucket) {
    if (expected[bucket] != nullptr) {
      expected[bucket] = expected[bucket]->*Link;
    }
  }
  bool inOrder = true;
  for (const QueueItem* item = head; item != nullptr; item = item->next) {
    QueueItem*& next = expected[bucketOf(item)];
    if (next != item) {
      inOrder = false;
    }
    if (next != nullptr) {
      next = next->*Link;
    }
  }
  // Give every bucket back its last member: the one before its first.
  for (size_t bucket = 0; bucket < bucketCount_; ++bucket) {
    QueueItem* const first = expected[bucket];
    if (first == nullptr) {
      continue;
    }
    QueueItem* member = first;
    while (member->*Link != first) {
      member = member->*Link;
    }
    expected[bucket] = member;
  }
  return inOrder;
}

template class FieldIndex<&QueueItem::key, &QueueItem::keyLink>;
template class FieldIndex<&QueueItem::value, &QueueItem::valueLink>;

}  // namespace prioq
