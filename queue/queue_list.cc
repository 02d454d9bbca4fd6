// The list's changes and searches: linking an entry in at its place, taking
// one out, moving one for the storage, and finding one by key or by value,
// each keeping the indexes true.

#include "queue/queue_list.h"

namespace prioq {

EntryId QueueList::push(std::uint32_t key, std::uint32_t value, std::int32_t priority) noexcept {
  const EntryId item = store_.allocate(key, value);
  if (item == kNoEntry) {
    return kNoEntry;
  }
  entry(item).priority = priority;
  if (!linkIn(item)) {
    store_.release(item);  // gives back a block grown for it, if any
    return kNoEntry;
  }
  ++count_;
  // A queue never searched by key or value tests two words here.
  if (keys_.active() || values_.active()) {
    indexWords(item);
  }
  unmarked_.pushed(item);
  if (!indexed_ && IndexPolicy::startsRunIndex(count_)) {
    startIndex();
  }
  return item;
}

inline bool QueueList::linkIn(EntryId item) noexcept {
  const std::int32_t priority = entry(item).priority;
  if (count_ == 0) {
    head_ = item;
    tail_ = item;
  } else if (priority <= entry(tail_).priority) {
    appendAtTail(item);
  } else if (priority > entry(head_).priority) {
    // Above every run: the new head, and a run outside the indexed range.
    linkBefore(head_, item);
  } else if (indexed_) {
    return linkThroughIndex(item);
  } else {
    linkByWalking(item);
  }
  return true;
}

void QueueList::indexWords(EntryId item) noexcept {
  if (keys_.active()) {
    keys_.insert(item);
  }
  if (values_.active()) {
    values_.insert(item);
  }
  keepIndexesUp();
}

void QueueList::dropSearchIndexes() noexcept {
  const EntryId first = count_ == 0 ? kNoEntry : head_;
  if (keys_.active()) {
    keys_.drop(first);
  }
  if (values_.active()) {
    values_.drop(first);
  }
}

void QueueList::unindexWords(EntryId item) noexcept {
  if (keys_.active()) {
    keys_.remove(item);
  }
  if (values_.active()) {
    values_.remove(item);
  }
}

inline void QueueList::appendAtTail(EntryId item) noexcept {
  // Passes no other entry. The tail's run is indexed only when removals
  // have emptied the runs below it; then its place in the index moves to
  // the new last entry. A lower priority starts a new run below the
  // indexed range.
  const EntryId oldTail = tail_;
  linkAfter(oldTail, item);
  if (entry(oldTail).runIndexed && entry(item).priority == entry(oldTail).priority) {
    passRunEnd(oldTail, item);
  }
}

inline void QueueList::passRunEnd(EntryId ended, EntryId item) noexcept {
  runs_.replace(entry(item).priority, item);
  entry(ended).runIndexed = false;
  entry(item).runIndexed = true;
}

// The walks that widen the index's range meet runs in order, each beyond
// the range's end they grow it from.
bool QueueList::indexRunAbove(EntryId item) noexcept {
  if (!runs_.insertHighest(entry(item).priority, item)) {
    return false;
  }
  entry(item).runIndexed = true;
  return true;
}

bool QueueList::linkThroughIndex(EntryId item) noexcept {
  // The place is right after the last entry of the lowest run at or above
  // the new priority, which the index finds once it covers the priority
  // (the head's run is at or above it). The entry joins that run as its new
  // last entry, or starts a run of its own inside the range. The index is
  // brought up to date before the list, because only the index can fail.
  const std::int32_t priority = entry(item).priority;
  switch (coverInIndex(priority, IndexPolicy::kEntriesWidenedPerCall)) {
    case Cover::kNoNode:
      return false;
    case Cover::kShort:
      if (linkBeyondRange(item)) {
        return true;
      }
      // Long runs on both sides of the place: the range goes the rest of
      // the way, however far, which it does once for those runs.
      if (coverInIndex(priority, kWholeWay) != Cover::kPlace) {
        return false;
      }
      break;
    case Cover::kPlace:
      break;
  }
  RunIndex::Path path;
  const EntryId runEnd = runs_.findAtOrAbove(priority, path);
  // The entry is read last, to link after it; fetching it now overlaps
  // that miss with the index's own work.
  __builtin_prefetch(&store_[runEnd]);
  prefetchEntry(runs_.runBelowFound(path));
  if (runs_.foundPriority(path) == priority) {
    runs_.replaceAt(path, item);
    entry(runEnd).runIndexed = false;
  } else if (!runs_.insertAt(priority, item, path)) {
    return false;
  }
  entry(item).runIndexed = true;
  linkAfter(runEnd, item);
  return true;
}

QueueList::Cover QueueList::coverInIndex(std::int32_t priority, std::uint32_t most) noexcept {
  if (runs_.empty() && headIsNearer(priority) && !indexHeadRun()) {
    return Cover::kNoNode;
  }
  if (runs_.empty() || runs_.highestPriority() < priority) {
    const Cover up = indexUpTo(priority, most);
    if (up != Cover::kPlace) {
      return up;
    }
  }
  return runs_.lowestPriority() <= priority ? Cover::kPlace : indexDownTo(priority, most);
}

bool QueueList::linkBeyondRange(EntryId item) noexcept {
  // The range stopped short of the place, so the entry joins no indexed
  // run: the last entry at or above its priority is not indexed (were it
  // the range's lowest run, the walk down would have reached the place),
  // and neither is the new one. The place lies between the nearest entry
  // known at or above the priority (the range's lowest run when the range
  // lies above, the head otherwise) and the nearest known below it (the
  // range's highest run when the range lies below, the tail otherwise).
  // Walks from both toward it in step find it after as many steps as the
  // nearer needs, and neither crosses the runs on the far side of the
  // place. A short walk first saves reading the sample when the place is
  // near; after it, the nearest entries on each side among a sample of the
  // storage are the starts.
  const std::int32_t priority = entry(item).priority;
  EntryId above = !runs_.empty() && runs_.lowestPriority() > priority ? runs_.lowest() : head_;
  EntryId below = !runs_.empty() && runs_.highestPriority() < priority ? runs_.highest() : tail_;
  const auto walk = [&](std::uint32_t steps) {
    for (std::uint32_t step = 0; step < steps; ++step) {
      const EntryId next = entry(above).next;
      if (entry(next).priority < priority) {
        linkAfter(above, item);
        return true;
      }
      const EntryId prev = entry(below).prev;
      if (entry(prev).priority >= priority) {
        linkAfter(prev, item);
        return true;
      }
      above = next;
      below = prev;
      PRIOQ_COUNT(entriesPassed, 2);
    }
    return false;
  };
  if (walk(IndexPolicy::kStepsBeforeSample)) {
    return true;
  }
  nearestSamples(priority, item, above, below);
  return walk(IndexPolicy::kStepsFromSample);
}

void QueueList::nearestSamples(std::int32_t priority, EntryId pushed, EntryId& above,
                               EntryId& below) const noexcept {
  // The lowest priority at or above `priority` is the nearest entry above
  // the place in queue order, the highest below it the nearest below; among
  // equal ones the sample cannot tell which is nearer, and keeps the first.
  std::int32_t abovePriority = store_[above].priority;
  std::int32_t belowPriority = store_[below].priority;
  store_.forEachSample(IndexPolicy::kSamplesPerBlock, [&](EntryId id, const QueueItem& sample) {
    PRIOQ_COUNT(entriesSampled, 1);
    if (id == pushed) {
      return;
    }
    if (sample.priority >= priority) {
      if (sample.priority < abovePriority) {
        above = id;
        abovePriority = sample.priority;
      }
    } else if (sample.priority > belowPriority) {
      below = id;
      belowPriority = sample.priority;
    }
  });
}

// Each entry is passed here at most once while its run stays queued, so
// the walks cost O(1) per push over time. Each grows the indexed range by
// one run at a time, at one of its ends, so that a node that cannot be
// allocated leaves one unbroken range, only shorter than wanted, and stops
// as soon as the range covers `priority`, so that a push passes only the
// entries between the range and its place; or at the first run's end past
// `most` entries (a slice, for a push), so that the widening of a push
// walks no further, and the next push that needs it goes on from there. A
// run longer than that is walked whole, which is what lets the range grow
// past it.
QueueList::Cover QueueList::indexUpTo(std::int32_t priority, std::uint32_t most) noexcept {
  // Toward the head priorities rise, so each run's last entry goes in above
  // every indexed one. The walk starts in the highest indexed run or, with
  // none, in the tail's run, which stays out; an entry whose successor has
  // a lower priority ends a run. The runs go in a leaf's worth at a time
  // (RunIndex::insertAboveAll).
  std::int32_t priorities[RunIndex::kFanout];
  RunIndex::Run ends[RunIndex::kFanout];
  unsigned met = 0;
  Cover reached = Cover::kPlace;
  std::uint32_t passed = 0;
  const EntryId start = runs_.empty() ? tail_ : runs_.highest();
  for (const QueueItem* after = &entry(start); after->prev != kNoEntry; ++passed) {
    const EntryId before = after->prev;
    QueueItem* const current = &entry(before);
    PRIOQ_COUNT(entriesPassed, 1);
    if (after->priority != current->priority) {
      current->runIndexed = true;  // cleared again if it does not go in
      priorities[met] = current->priority;
      ends[met] = before;
      ++met;
      if (current->priority >= priority) {
        break;
      }
      if (passed >= most) {
        reached = Cover::kShort;
        break;
      }
      if (met == RunIndex::kFanout) {
        if (!indexRuns(true, priorities, ends, met)) {
          return Cover::kNoNode;
        }
        met = 0;
      }
    }
    after = current;
  }
  return indexRuns(true, priorities, ends, met) ? reached : Cover::kNoNode;
}

QueueList::Cover QueueList::indexDownTo(std::int32_t priority, std::uint32_t most) noexcept {
  // Below the range priorities fall too: each run's last entry is the new
  // lowest. The walk starts after the lowest indexed run, which is not the
  // tail's, and ends before the first entry below `priority`, where the
  // place is, or in the tail's run, which stays out. The runs go in a
  // leaf's worth at a time (RunIndex::insertBelowAll), which shifts a
  // leaf's slots once for all of them.
  const std::int32_t tailPriority = entry(tail_).priority;
  std::int32_t priorities[RunIndex::kFanout];
  RunIndex::Run ends[RunIndex::kFanout];
  unsigned met = 0;
  Cover reached = Cover::kPlace;
  std::uint32_t passed = 0;
  EntryId item = entry(runs_.lowest()).next;
  // Each entry is reached through its place once, as the one after.
  for (QueueItem* current = &entry(item);
       current->priority != tailPriority && current->priority >= priority; ++passed) {
    PRIOQ_COUNT(entriesPassed, 1);
    const EntryId next = current->next;
    QueueItem* const after = &entry(next);
    if (after->priority != current->priority) {
      current->runIndexed = true;  // cleared again if it does not go in
      priorities[met] = current->priority;
      ends[met] = item;
      if (++met == RunIndex::kFanout && !indexRuns(false, priorities, ends, met)) {
        return Cover::kNoNode;
      }
      met %= RunIndex::kFanout;
      if (passed >= most && after->priority >= priority && after->priority != tailPriority) {
        reached = Cover::kShort;
        break;
      }
    }
    item = next;
    current = after;
  }
  return indexRuns(false, priorities, ends, met) ? reached : Cover::kNoNode;
}

bool QueueList::indexRuns(bool above, const std::int32_t* priorities, const RunIndex::Run* ends,
                          unsigned count) noexcept {
  const unsigned indexed = above ? runs_.insertAboveAll(priorities, ends, count)
                                 : runs_.insertBelowAll(priorities, ends, count);
  for (unsigned i = indexed; i < count; ++i) {
    entry(ends[i]).runIndexed = false;
  }
  return indexed == count;
}

bool QueueList::headIsNearer(std::int32_t priority) const noexcept {
  // The first range of a queue can start at either end, wherever the place
  // of the push is nearer: a timer queue fills at its tail and takes
  // shorter deadlines near its head. Both ends are walked toward the place
  // in step, which costs twice the walk from the nearer end that the
  // widening then takes, up to as far as one push widens. The priority is
  // at or below the head's and above the tail's, and the head's run is not
  // the tail's.
  EntryId fromHead = store_[head_].next;
  EntryId fromTail = store_[tail_].prev;
  constexpr std::uint32_t kSteps = IndexPolicy::kEntriesWidenedPerCall / 2;
  for (std::uint32_t step = 0; step < (kSteps > 2 ? kSteps : 2); ++step) {
    if (store_[fromHead].priority < priority) {
      return true;
    }
    if (store_[fromTail].priority >= priority) {
      return false;
    }
    fromHead = store_[fromHead].next;
    fromTail = store_[fromTail].prev;
    PRIOQ_COUNT(entriesPassed, 2);
  }
  // Far from both: the priorities tell, as if they were spread evenly
  // between the ends, as a timer queue's deadlines are. (Differences of
  // two 32-bit priorities need 33 bits; the freestanding build has no
  // std::int64_t.)
  const long long belowHead = static_cast<long long>(store_[head_].priority) - priority;
  const long long aboveTail = static_cast<long long>(priority) - store_[tail_].priority;
  return belowHead <= aboveTail;
}

bool QueueList::indexHeadRun() noexcept {
  // The head's run goes in by its last entry; the walk down from it then
  // brings in the runs below.
  EntryId item = head_;
  while (entry(entry(item).next).priority == entry(item).priority) {
    item = entry(item).next;
    PRIOQ_COUNT(entriesPassed, 1);
  }
  return indexRunAbove(item);
}

void QueueList::linkByWalking(EntryId item) noexcept {
  const std::int32_t priority = entry(item).priority;
  // The place is after the last entry whose priority is >= the new one,
  // which is the same as before the first entry whose priority is below it.
  // Walking toward it from both ends at once finds it after as many steps
  // as the nearer end needs, and the two chains of loads overlap in the
  // memory system.
  EntryId fromTail = entry(tail_).prev;
  EntryId fromHead = entry(head_).next;
  for (;;) {
    const QueueItem& tailSide = entry(fromTail);
    if (tailSide.priority >= priority) {
      linkAfter(fromTail, item);
      return;
    }
    const QueueItem& headSide = entry(fromHead);
    if (headSide.priority < priority) {
      linkBefore(fromHead, item);
      return;
    }
    fromTail = tailSide.prev;
    fromHead = headSide.next;
    PRIOQ_COUNT(entriesPassed, 2);
  }
}

void QueueList::startIndex() noexcept {
  // Every run starts outside the range; pushes bring in what they need.
  indexed_ = true;
}

void QueueList::dropIndex() noexcept {
  for (RunIndex::InOrder run(runs_); run.current() != RunIndex::kNoRun; run.next()) {
    entry(run.current()).runIndexed = false;
  }
  runs_.clear();
  indexed_ = false;
}

inline void QueueList::linkBefore(EntryId at, EntryId item) noexcept {
  QueueItem& fresh = entry(item);
  QueueItem& next = entry(at);
  fresh.next = at;
  fresh.prev = next.prev;
  if (next.prev != kNoEntry) {
    entry(next.prev).next = item;
  } else {
    head_ = item;
  }
  next.prev = item;
}

inline void QueueList::linkAfter(EntryId at, EntryId item) noexcept {
  QueueItem& fresh = entry(item);
  QueueItem& prev = entry(at);
  fresh.prev = at;
  fresh.next = prev.next;
  if (prev.next != kNoEntry) {
    entry(prev.next).prev = item;
  } else {
    tail_ = item;
  }
  prev.next = item;
}

inline void QueueList::unlink(EntryId item) noexcept {
  const QueueItem& gone = entry(item);
  if (gone.next != kNoEntry) {
    entry(gone.next).prev = gone.prev;
  } else {
    tail_ = gone.prev;
  }
  if (gone.prev != kNoEntry) {
    entry(gone.prev).next = gone.next;
  } else {
    head_ = gone.next;
  }
}

inline void QueueList::leaveRun(EntryId item) noexcept {
  QueueItem& leaving = entry(item);
  if (!leaving.runIndexed) {
    return;  // inside a run, or a run outside the indexed range
  }
  // The end of an indexed run: the entry before it, of the same priority,
  // ends the run from now on, or the run is gone.
  const EntryId prev = leaving.prev;
  if (prev != kNoEntry && entry(prev).priority == leaving.priority) {
    passRunEnd(item, prev);
    return;
  }
  if (prev == kNoEntry) {
    runs_.eraseHighest();  // the head's run, the highest there is
  } else {
    runs_.erase(leaving.priority);
  }
  leaving.runIndexed = false;
}

void QueueList::remove(EntryId item) noexcept {
  if (indexed_) {
    leaveRun(item);
  }
  if (keys_.active() || values_.active()) {
    unindexWords(item);
  }
  unmarked_.leaving(item);
  unlink(item);
  --count_;
  store_.release(item);
  if (indexed_ && IndexPolicy::dropsRunIndex(count_)) {
    dropIndex();
  }
  if (keys_.active() || values_.active()) {
    if (IndexPolicy::dropsSearchIndexes(count_)) {
      dropSearchIndexes();
    } else {
      keepIndexesUp();
    }
  }
  if (store_.wantsCompacting()) {
    compact();
  }
}

void QueueList::compact() noexcept {
  const auto relocated = [this](EntryId from, EntryId to) noexcept { relocate(from, to); };
  store_.giveBackTop(IndexPolicy::kMovesPerRemoval, relocated);
  store_.shrinkFirstBlock(relocated);
}

void QueueList::relocate(EntryId from, EntryId to) noexcept {
  PRIOQ_COUNT(entriesMoved, 1);
  const QueueItem& moved = entry(to);
  if (moved.prev != kNoEntry) {
    entry(moved.prev).next = to;
  } else {
    head_ = to;
  }
  if (moved.next != kNoEntry) {
    entry(moved.next).prev = to;
  } else {
    tail_ = to;
  }
  if (moved.runIndexed) {
    runs_.replace(moved.priority, to);
  }
  if (keys_.active()) {
    keys_.relocate(from, to);
  }
  if (values_.active()) {
    values_.relocate(from, to);
  }
  unmarked_.relocated(from, to);
}

void QueueList::keepIndexesUp() noexcept {
  if (keys_.active()) {
    keys_.keepUp(head_, count_, IndexPolicy::kEntriesMovedPerCall);
  }
  if (values_.active()) {
    values_.keepUp(head_, count_, IndexPolicy::kEntriesMovedPerCall);
  }
}

template <typename Index, typename Other, typename Predicate>
EntryId QueueList::findWithoutIndex(Index& index, Other& other, std::uint32_t word,
                                    Predicate matches) noexcept {
  // A match near the head is found by a short walk, as fast as a lookup
  // and without the index's upkeep; a search that must go further, or
  // miss, starts the index in a queue large enough.
  EntryId item = head_;
  for (std::uint32_t passed = 0; item != kNoEntry && passed < IndexPolicy::kSearchWalk; ++passed) {
    if (matches(entry(item))) {
      return item;
    }
    item = entry(item).next;
    PRIOQ_COUNT(entriesPassed, 1);
  }
  if (item != kNoEntry && IndexPolicy::searchBuildsIndex(count_) &&
      index.build(head_, count_, other.active() ? 2 : 1)) {
    if (other.active()) {
      other.share(2);  // the table budget, now shared by two
    }
    keepIndexesUp();  // the first entries move
    return index.find(word);
  }
  for (; item != kNoEntry; item = entry(item).next) {  // without a table, walk on
    if (matches(entry(item))) {
      return item;
    }
    PRIOQ_COUNT(entriesPassed, 1);
  }
  return kNoEntry;
}

EntryId QueueList::findByKeyWhileMoving(std::uint32_t key) noexcept {
  keys_.advance(IndexPolicy::kEntriesMovedPerCall);
  return keys_.find(key);
}

EntryId QueueList::findByValueWhileMoving(std::uint32_t value) noexcept {
  values_.advance(IndexPolicy::kEntriesMovedPerCall);
  return values_.find(value);
}

EntryId QueueList::findByKeyWithoutIndex(std::uint32_t key) noexcept {
  return findWithoutIndex(keys_, values_, key,
                          [key](const QueueItem& entry) { return entry.key == key; });
}

EntryId QueueList::findByValueWithoutIndex(std::uint32_t value) noexcept {
  return findWithoutIndex(values_, keys_, value,
                          [value](const QueueItem& entry) { return entry.value == value; });
}

}  // namespace prioq
