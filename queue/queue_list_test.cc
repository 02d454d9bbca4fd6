// The list of entries and the upkeep of its indexes on their own, built
// counting their work (work_count.h), in every preset: its order against a
// plain model and its self-check after every change, the shapes around an
// indexed run at the tail; the work its searches, pushes and resizes do,
// bounded by counts; which indexes it keeps at which sizes; and a fault
// planted for every check of the self-check, each of which it must name.

#include "queue/queue_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "queue/test_list.h"

namespace prioq {

// Reaches inside the list to plant faults (a friend of QueueList).
struct QueueListProbe {
  static std::uint32_t& count(QueueList& list) { return list.count_; }
  static EntryId& tail(QueueList& list) { return list.tail_; }
  static bool& indexed(QueueList& list) { return list.indexed_; }
  static RunIndex& runs(QueueList& list) { return list.runs_; }
  static KeyIndex& keys(QueueList& list) { return list.keys_; }
  static EntryStore& store(QueueList& list) { return list.store_; }
};

namespace {

using testing::Below;
using testing::PriorityBelow;
using Probe = QueueListProbe;

// What the model knows of an entry: its words, its mark, and a serial
// number of the test's own (kept in `value`'s place when the test gives no
// value) that tells entries apart wherever the storage moves them.
struct Entry {
  std::uint32_t key;
  std::uint32_t value;
  std::int32_t priority;
  bool marked;
  bool operator==(const Entry& other) const {
    return key == other.key && value == other.value && priority == other.priority &&
           marked == other.marked;
  }
};

// The list, and beside it the entries in the order the list must hold them:
// descending priority, then push order. Places change when the storage
// moves entries, so the test names entries by their position.
class QueueListTest : public ::testing::Test {
 protected:
  // Pushes an entry; its value is `value`, or a serial number of its own.
  void push(std::int32_t priority, std::uint32_t key = 0, std::uint32_t value = kSerial) {
    const Entry entry{key, value == kSerial ? kSerial + ++serial_ : value, priority, false};
    ASSERT_NE(list_.push(entry.key, entry.value, entry.priority), kNoEntry);
    const auto at = std::find_if(model_.begin(), model_.end(),
                                 [priority](const Entry& e) { return e.priority < priority; });
    model_.insert(at, entry);
  }
  // The place of the entry at `position` in queue order.
  EntryId at(std::size_t position) const {
    EntryId item = list_.head();
    while (position-- > 0) item = list_.at(item).next;
    return item;
  }
  std::size_t positionOf(EntryId item) const {
    std::size_t position = 0;
    for (EntryId at = list_.head(); at != item; at = list_.at(at).next) ++position;
    return position;
  }
  void removeAt(std::size_t position) {
    list_.remove(at(position));
    freeReleased();
    model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(position));
  }
  // Pushes an entry and says how many entries the list passed for it.
  std::uint64_t passedBy(std::int32_t priority) {
    const std::uint64_t before = list_.work().entriesPassed;
    push(priority);
    return list_.work().entriesPassed - before;
  }
  void removeHead() { removeAt(0); }
  void removeTail() { removeAt(model_.size() - 1); }
  // Removes what a search found, which must be the model's first match.
  template <typename Matches>
  ::testing::AssertionResult removeFound(EntryId found, Matches matches) {
    const auto expected = std::find_if(model_.begin(), model_.end(), matches);
    if (expected == model_.end()) {
      return found == kNoEntry ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << "found an entry, none matches";
    }
    if (found == kNoEntry) return ::testing::AssertionFailure() << "found none";
    const std::size_t position = positionOf(found);
    if (position != static_cast<std::size_t>(expected - model_.begin())) {
      return ::testing::AssertionFailure() << "found the entry at " << position;
    }
    removeAt(position);
    return ::testing::AssertionSuccess();
  }
  void freeReleased() {
    void* blocks[EntryStore::kMostReleased];
    list_.takeReleased(blocks);
    for (void* block : blocks) std::free(block);
  }

  // The self-check finds nothing, and the list holds the model's order.
  ::testing::AssertionResult sound() const {
    if (const char* broken = list_.brokenInvariant()) {
      return ::testing::AssertionFailure() << broken;
    }
    EntryId item = list_.count() != 0 ? list_.head() : kNoEntry;
    for (std::size_t i = 0; i < model_.size(); ++i, item = list_.at(item).next) {
      const QueueItem& entry = list_.at(item);
      if (!(Entry{entry.key, entry.value, entry.priority, entry.marked} == model_[i])) {
        return ::testing::AssertionFailure() << "order differs at position " << i;
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::uint64_t entriesAndMembersPassed() const {
    const WorkCount work = list_.work();
    return work.entriesPassed + work.chainMembersPassed;
  }

  static constexpr std::uint32_t kSerial = 1u << 31;

  QueueList list_;
  std::vector<Entry> model_;
  std::uint32_t serial_ = 0;
};

// Pushes, removals from the head, the tail and anywhere, searches by key
// and by value and marks, in queues that grow past the indexes' thresholds
// and shrink to nothing, over few priorities (long runs, often at the tail
// and indexed there) and many.
TEST_F(QueueListTest, KeepsItsOrderAndEveryInvariantThroughRandomChanges) {
  const std::uint32_t large = 3 * IndexPolicy::kRunIndexFrom;
  for (std::int32_t priorities : {3, 12, 400}) {
    SCOPED_TRACE(priorities);
    std::mt19937 rng(static_cast<std::uint32_t>(priorities));
    for (int step = 0; step < 12000; ++step) {
      const bool growing = (step / 1500) % 2 == 0;
      const std::uint32_t pick = Below(rng, 100);
      if (model_.empty() || pick < (growing ? 55u : 20u) ||
          (growing && list_.count() < large / 2)) {
        push(PriorityBelow(rng, priorities), Below(rng, 16), Below(rng, 64));
      } else if (pick < 60) {
        removeHead();  // Pop
      } else if (pick < 75) {
        removeTail();  // the runs below the indexed range go first
      } else if (pick < 85) {
        const std::uint32_t word = Below(rng, 16);
        const EntryId found = pick % 2 == 0 ? list_.findByKey(word) : list_.findByValue(word * 4);
        ASSERT_TRUE(removeFound(found,
                                [pick, word](const Entry& e) {
                                  return pick % 2 == 0 ? e.key == word : e.value == word * 4;
                                }))
            << "step " << step;
      } else if (pick < 92) {
        const EntryId first = list_.firstUnmarked();
        const auto expected =
            std::find_if(model_.begin(), model_.end(), [](const Entry& e) { return !e.marked; });
        ASSERT_EQ(first == kNoEntry, expected == model_.end()) << "step " << step;
        if (first != kNoEntry) {
          ASSERT_EQ(positionOf(first), static_cast<std::size_t>(expected - model_.begin()));
          list_.mark(first);
          expected->marked = true;
        }
      } else {
        removeAt(Below(rng, static_cast<std::uint32_t>(model_.size())));
      }
      ASSERT_TRUE(sound()) << "step " << step;
    }
    while (!model_.empty()) removeHead();
  }
}

// A large queue searched by both words and partly marked, emptied from
// anywhere: the storage moves entries out of the blocks the removals leave
// sparse, and the list, the run index, both chains and the cursor follow
// every move; the storage ends at its least size.
TEST_F(QueueListTest, EveryIndexFollowsTheEntriesTheStorageMoves) {
  std::mt19937 rng(21);
  const std::size_t emptyBytes = [] {
    QueueList list;
    EXPECT_NE(list.push(0, 0, 0), kNoEntry);
    return list.storageBytes();
  }();
  for (std::uint32_t i = 0; i < 5000; ++i) push(PriorityBelow(rng, 400), Below(rng, 3000));
  ASSERT_TRUE(removeFound(list_.findByKey(1u << 30), [](const Entry&) { return false; }));
  ASSERT_TRUE(removeFound(list_.findByValue(7), [](const Entry& e) { return e.value == 7; }));
  for (int i = 0; i < 300; ++i) {
    const EntryId first = list_.firstUnmarked();
    model_[positionOf(first)].marked = true;
    list_.mark(first);
  }
  const std::size_t fullBytes = list_.storageBytes();
  for (std::uint32_t step = 0; model_.size() > 1; ++step) {
    if (step % 3 == 0) {
      const std::uint32_t key = Below(rng, 3000);
      ASSERT_TRUE(removeFound(list_.findByKey(key), [key](const Entry& e) { return e.key == key; }))
          << "step " << step;
    } else {
      removeAt(Below(rng, static_cast<std::uint32_t>(model_.size())));
    }
    if (step % 64 == 0 || model_.size() < 40) {
      ASSERT_TRUE(sound()) << "step " << step;
    }
  }
  EXPECT_LT(list_.storageBytes(), fullBytes / 20);
  EXPECT_EQ(list_.storageBytes(), emptyBytes);
}

// A run at the tail is indexed once removals have emptied the runs below
// it; pushes that join it there, go below it and join it again through the
// index must each find the run's last entry where the index says.
TEST_F(QueueListTest, KeepsTheIndexedRunAtTheTailTrue) {
  const struct {
    const char* name;
    bool fromItsBack;  // the run's last entry leaves before the pushes
  } kCases[] = {{"the run grows at the tail", false}, {"the run shrinks at the tail", true}};
  for (const auto& shape : kCases) {
    SCOPED_TRACE(shape.name);
    for (std::uint32_t i = 0; i < IndexPolicy::kRunIndexFrom + 72; ++i) push(50);
    push(10);
    push(30);  // through the index, which now holds the runs 30 and 50
    ASSERT_TRUE(sound());
    removeTail();  // the run of 30 is the tail's, and indexed
    ASSERT_TRUE(list_.at(at(model_.size() - 1)).runIndexed);
    if (shape.fromItsBack) {
      push(30);
      removeTail();
    }
    for (std::int32_t priority : {30, 20, 30, 30, 20, 50, 30}) {
      push(priority);
      ASSERT_TRUE(sound()) << "after a push of " << priority;
    }
    while (!model_.empty()) {
      removeTail();
      ASSERT_TRUE(sound()) << model_.size() << " left";
    }
  }
}

// The run index's first range starts at the end of the queue nearer a
// push's place, and a range widens only as far as a push's place: a push
// near the head of a queue filled at its tail (a timer queue's shorter
// deadline), or near the tail of one filled at its head, passes a few
// entries, and one further in passes those between the range and its
// place, not the rest of the queue.
TEST_F(QueueListTest, TheRunIndexWidensFromTheNearerEndAndOnlyToAPushsPlace) {
  constexpr std::int32_t kEntries = 5000;
  for (bool atTheTail : {true, false}) {
    SCOPED_TRACE(atTheTail ? "filled at the tail" : "filled at the head");
    // Ten apart, each below (or above) every one before it.
    const std::int32_t step = atTheTail ? -10 : 10;
    for (std::int32_t i = 0; i < kEntries; ++i) push(i * step);
    ASSERT_TRUE(list_.keepsRunIndex());
    // Ten entries from the end the filling started at, then a thousand.
    EXPECT_LE(passedBy(step * 10 - step / 2), 50u);
    EXPECT_LE(passedBy(step * 1000 - step / 2), 1020u);
    EXPECT_EQ(passedBy(step * 5 - step / 2), 0u) << "inside the range";
    ASSERT_TRUE(sound());
    while (!model_.empty()) removeHead();
  }
}

// A push whose place lies far beyond the run index's range widens it by
// one slice (IndexPolicy::kEntriesWidenedPerCall entries) and walks to its
// place from the nearest entries of a sample of the storage, so that no push
// passes much more than a slice whatever the queue's size; the pushes that
// follow each widen the range by another slice, until it covers their
// place and they pass none.
TEST_F(QueueListTest, AFarPushWidensTheRangeBySlicesAndStartsFromASample) {
  constexpr std::int32_t kSlice = IndexPolicy::kEntriesWidenedPerCall;
  constexpr std::int32_t kEntries = 8 * kSlice + 3000;
  // The walk from the nearest sample: a sample every 256 slots of a queue
  // filled in order, give or take the pushes between them.
  constexpr std::uint64_t kMostPassed = 2 * kSlice + 600;
  // A slice ends at the first run's end past kSlice entries; the place
  // moves on by an entry every ten pushes.
  constexpr std::int32_t kMostPushes = (kEntries / 2 + kEntries / 20) / kSlice + 2;
  constexpr std::int32_t kFewestPushes = kEntries / 2 / (2 * (kSlice + 1));
  for (bool atTheTail : {true, false}) {
    SCOPED_TRACE(atTheTail ? "filled at the tail" : "filled at the head");
    const std::int32_t step = atTheTail ? -10 : 10;
    for (std::int32_t i = 0; i < kEntries; ++i) push(i * step);
    ASSERT_TRUE(list_.keepsRunIndex());
    const std::uint64_t sampledBefore = list_.work().entriesSampled;
    // Each push lands in the middle, just past the one before it.
    std::int32_t pushes = 0;
    for (std::uint64_t passed = 1; passed != 0; ++pushes) {
      ASSERT_LE(pushes, kMostPushes) << "the range stopped widening";
      passed = passedBy(kEntries / 2 * step - (pushes + 1));
      ASSERT_LE(passed, kMostPassed) << "push " << pushes;
      if (pushes % 64 == 0) {
        ASSERT_TRUE(sound()) << "push " << pushes;
      }
    }
    EXPECT_GE(pushes, kFewestPushes) << "a push widened far more than a slice";
    EXPECT_GT(list_.work().entriesSampled, sampledBefore);
    ASSERT_TRUE(sound());
    while (!model_.empty()) removeHead();
  }
}

// A place beyond the range next to a long run of equal priorities: the
// walks toward it come from both sides, so the run on that side costs
// nothing, and each push passes no more than with short runs; when the
// walks from both sides are long, a push widens the range the whole way
// once, and the pushes after it find the place through the index.
TEST_F(QueueListTest, FarPushesNextToLongRunsPassAFewEntries) {
  constexpr std::int32_t kSlice = IndexPolicy::kEntriesWidenedPerCall;
  constexpr std::int32_t kRun = 4 * kSlice + 3000;
  constexpr std::int32_t kDistinct = 4 * kSlice + 2000;
  constexpr std::uint64_t kMostPassed = 2 * kSlice + 600;
  // A long run at the head, distinct priorities below it, and a push near
  // the tail to start the range there.
  for (std::int32_t i = 0; i < kRun; ++i) push(100000);
  for (std::int32_t i = 0; i < kDistinct; ++i) push(50000 - 10 * i);
  push(50000 - 10 * kDistinct + 15);
  ASSERT_TRUE(list_.keepsRunIndex());
  std::uint64_t passed = 1;
  std::int32_t pushes = 0;
  for (; passed != 0; ++pushes) {
    ASSERT_LE(pushes, kDistinct / kSlice + 2) << "the range stopped widening";
    passed = passedBy(100000);
    ASSERT_LE(passed, kMostPassed) << "push " << pushes;
  }
  ASSERT_TRUE(sound());
  while (!model_.empty()) removeHead();
  // Long runs on both sides of the place, distinct priorities beyond them
  // toward both ends. The lower run's first entries leave and come back at
  // its end, in the slots they freed (the storage gives the last freed
  // first), so that the first of its samples in storage order lies at its
  // far end, as the upper run's does: the walks from both find no end of
  // their run within their steps, and the range goes the whole way once,
  // walking each run once.
  constexpr std::uint32_t kMoved = 1024;
  for (std::int32_t i = 0; i < kDistinct; ++i) push(200000 - 10 * i);
  for (std::int32_t i = 0; i < kRun; ++i) push(20);
  for (std::int32_t i = 0; i < kRun; ++i) push(10, i < static_cast<std::int32_t>(kMoved) ? 7 : 0);
  for (std::uint32_t i = 0; i < kMoved; ++i) {
    ASSERT_TRUE(removeFound(list_.findByKey(7), [](const Entry& e) { return e.key == 7; })) << i;
    push(10);  // at the tail, for now: no walk
  }
  for (std::int32_t i = 0; i < kDistinct; ++i) push(-10 - 10 * i);
  ASSERT_TRUE(sound());
  EXPECT_GT(passedBy(15), 2u * kRun) << "the range went the whole way";
  ASSERT_TRUE(sound());
  EXPECT_EQ(passedBy(15), 0u) << "the range covers the place";
  ASSERT_TRUE(sound());
  while (!model_.empty()) removeHead();
}

// Searches by key and by value in a queue of 20,000 entries, each removing
// what it finds, pass a few entries and chain members each (and as many
// for each entry the storage moves), not thousands,
// whether every entry has a key of its own or all share one; filling the
// queue passes each entry about once; and the tables are rebuilt a few
// dozen times as the queue empties, not at every removal.
TEST_F(QueueListTest, SearchesInALargeQueuePassAFewEntries) {
  constexpr std::uint32_t kEntries = 20000;
  for (bool oneKey : {false, true}) {
    SCOPED_TRACE(oneKey ? "one key for all" : "a key each");
    std::mt19937 rng(7);
    const WorkCount before = list_.work();
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      push(PriorityBelow(rng, 1000), oneKey ? 5u : i * 3u, i);
    }
    // The walks that widen the run index's range pass each entry at most
    // once while its run stays queued.
    EXPECT_LE(list_.work().entriesPassed - before.entriesPassed, 2u * kEntries);
    std::vector<Entry> order(model_);
    std::shuffle(order.begin(), order.end(), rng);
    const std::uint64_t tablesBefore = list_.work().tablesBuilt;
    std::uint64_t most = 0;
    const std::uint64_t start = entriesAndMembersPassed();
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      const std::uint64_t was = entriesAndMembersPassed();
      const std::uint64_t movedBefore = list_.work().entriesMoved;
      const Entry wanted = order[i];
      const EntryId found =
          i % 2 == 0 && !oneKey ? list_.findByKey(wanted.key) : list_.findByValue(wanted.value);
      ASSERT_NE(found, kNoEntry) << i;
      ASSERT_EQ(list_.at(found).value, wanted.value) << i;
      list_.remove(found);
      freeReleased();
      model_.erase(std::find(model_.begin(), model_.end(), wanted));
      // What the search and the removal passed; an entry the storage moved
      // is found in its chains as a removal would find it.
      const std::uint64_t moved = list_.work().entriesMoved - movedBefore;
      most = std::max(most, (entriesAndMembersPassed() - was) / (1 + moved));
    }
    EXPECT_LE(entriesAndMembersPassed() - start, 12u * kEntries);
    EXPECT_LE(most, IndexPolicy::kSearchWalk + 100u);
    EXPECT_LE(list_.work().tablesBuilt - tablesBefore, 100u);
  }
}

// A large queue's life as a host's might go: filled, searched by key and by
// value for the first time, entries removed by key and by value anywhere
// with a push after each, then drained. Every table is built and resized
// while it goes on, yet no push, search or removal moves more than a slice
// of entries into the table of each index, every move ends, and every
// search finds what the model does.
TEST_F(QueueListTest, TablesAreBuiltAndResizedASliceAtEachCall) {
  // Large enough that each move spans many calls, and so does the filling
  // of the first table (24,576 entries at the release thresholds).
  constexpr std::uint32_t kEntries = 96 * IndexPolicy::kEntriesMovedPerCall;
  std::mt19937 rng(13);
  std::uint64_t most = 0;
  const auto call = [this, &most](const auto& operation) {
    const std::uint64_t before = list_.work().entriesMovedIntoTable;
    operation();
    most = std::max(most, list_.work().entriesMovedIntoTable - before);
  };
  std::uint32_t next = 0;
  const auto pushFresh = [&] {
    call([&] { push(PriorityBelow(rng, 1 << 20), next, next); });
    ++next;
  };
  while (next < kEntries) pushFresh();
  const std::uint64_t builtBefore = list_.work().tablesBuilt;
  call([&] { ASSERT_EQ(list_.findByKey(kSerial - 1), kNoEntry); });
  call([&] { ASSERT_EQ(list_.findByValue(kSerial - 1), kNoEntry); });
  ASSERT_TRUE(list_.keepsKeyIndex() && list_.keepsValueIndex() && list_.movesIndexEntries());
  bool moveEnded = false;
  for (std::uint32_t removal = 0; removal < kEntries / 10 || !moveEnded; ++removal) {
    ASSERT_LT(removal, 10 * kEntries) << "the moves never end";
    const Entry wanted = model_[Below(rng, static_cast<std::uint32_t>(model_.size()))];
    // The search and the removal, each a slice (a queue's PopByKey is
    // both, and moves up to two slices of each index).
    EntryId found = kNoEntry;
    call([&] {
      found = removal % 2 == 0 ? list_.findByKey(wanted.key) : list_.findByValue(wanted.value);
    });
    call([&] {
      ASSERT_TRUE(removeFound(found, [&](const Entry& e) { return e.key == wanted.key; }));
    });
    pushFresh();
    moveEnded = moveEnded || !list_.movesIndexEntries();
    if (removal < 8 || removal % 500 == 0) {
      ASSERT_TRUE(sound()) << removal;  // the first calls fill tables
    }
  }
  EXPECT_TRUE(moveEnded);
  while (!model_.empty()) {
    call([&] { removeHead(); });
    if (model_.size() % 1000 == 0) {
      ASSERT_TRUE(sound()) << model_.size();
    }
  }
  EXPECT_LE(most, 2u * IndexPolicy::kEntriesMovedPerCall);
  // Two builds, the key index's move to a shared table, and the resizes of
  // both as the queue drains.
  EXPECT_GE(list_.work().tablesBuilt - builtBefore, 5u);
}

// A queue whose size moves back and forth across a bound of its table's
// size (where a resize last happened, growing and then shrinking) keeps
// its table.
TEST_F(QueueListTest, AQueueHoveringAtATableBoundDoesNotRebuildItsTable) {
  std::mt19937 rng(3);
  for (std::uint32_t i = 0; i < IndexPolicy::kSearchIndexFrom; ++i) push(0, i, i);
  ASSERT_EQ(list_.findByKey(1u << 31), kNoEntry);  // a miss starts the index
  ASSERT_TRUE(list_.keepsKeyIndex());
  auto hover = [this, &rng](const char* where) {
    SCOPED_TRACE(where);
    const std::uint64_t built = list_.work().tablesBuilt;
    for (int round = 0; round < 200; ++round) {
      for (int i = 0; i < 5; ++i) push(PriorityBelow(rng, 8), Below(rng, 1000), 0);
      for (int i = 0; i < 5; ++i) removeHead();
    }
    EXPECT_LE(list_.work().tablesBuilt - built, 2u);
    ASSERT_TRUE(sound());
  };
  // Grow until a resize, then hover there.
  std::uint64_t built = list_.work().tablesBuilt;
  for (int resizes = 0; resizes < 3; ++resizes) {
    while (list_.work().tablesBuilt == built) push(PriorityBelow(rng, 8), Below(rng, 1000), 0);
    built = list_.work().tablesBuilt;
  }
  hover("at an upper bound");
  // Shrink until a resize, then hover there.
  built = list_.work().tablesBuilt;
  while (list_.work().tablesBuilt == built) removeHead();
  hover("at a lower bound");
}

// The run index is kept from kRunIndexFrom entries until the count falls
// below kRunIndexBelow, with no node left once it is dropped; the indexes
// by key and by value only once a search that passes kSearchWalk entries
// runs in a queue of kSearchIndexFrom, each for its own word, until the
// count falls below kSearchIndexBelow.
TEST_F(QueueListTest, KeepsEachIndexOnlyInsideItsThresholds) {
  std::mt19937 rng(11);
  while (list_.count() < 2 * IndexPolicy::kRunIndexFrom) {
    ASSERT_EQ(list_.keepsRunIndex(), list_.count() >= IndexPolicy::kRunIndexFrom) << list_.count();
    push(PriorityBelow(rng, 100), list_.count(), list_.count());
    ASSERT_TRUE(list_.keepsRunIndex() || list_.runIndexNodes() == 0) << list_.count();
  }
  EXPECT_GT(list_.runIndexNodes(), 0u);
  while (list_.count() > 0) {
    removeHead();
    ASSERT_EQ(list_.keepsRunIndex(), list_.count() >= IndexPolicy::kRunIndexBelow) << list_.count();
    ASSERT_TRUE(list_.keepsRunIndex() || list_.runIndexNodes() == 0) << list_.count();
  }

  // Below kSearchIndexFrom no search starts an index, however far it goes.
  for (std::uint32_t i = 0; i + 1 < IndexPolicy::kSearchIndexFrom; ++i) push(0, i, i);
  EXPECT_EQ(list_.findByKey(1u << 31), kNoEntry);
  EXPECT_EQ(list_.findByValue(1u << 31), kNoEntry);
  EXPECT_FALSE(list_.keepsKeyIndex() || list_.keepsValueIndex());
  push(0, 1u << 30, 1u << 30);
  // A match within the walk starts none either; one further starts its
  // word's index alone.
  EXPECT_EQ(list_.findByKey(1), at(1));
  EXPECT_FALSE(list_.keepsKeyIndex() || list_.keepsValueIndex());
  EXPECT_EQ(list_.findByKey(1u << 30), at(model_.size() - 1));
  EXPECT_TRUE(list_.keepsKeyIndex());
  EXPECT_FALSE(list_.keepsValueIndex());
  EXPECT_EQ(list_.findByValue(1u << 31), kNoEntry);
  EXPECT_TRUE(list_.keepsValueIndex());
  while (list_.count() > 0) {
    removeHead();
    const bool kept = list_.count() >= IndexPolicy::kSearchIndexBelow;
    ASSERT_EQ(list_.keepsKeyIndex(), kept) << list_.count();
    ASSERT_EQ(list_.keepsValueIndex(), kept) << list_.count();
  }
}

// Faults planted in a sound list, one at a time, each for one check of the
// self-check, which must name it; undone, the list is sound again. Stray
// entries are used slots of the list's storage that the list does not
// link.
struct PlantedFault {
  const char* name;
  const char* rule;  // a part of what the check must say
  enum Shape { kSmall, kIndexed, kSearched } shape;
  // Plants the fault and returns what undoes it.
  std::function<std::function<void()>(QueueList& list, const EntryId (&stray)[2])> plant;
};

class QueueListCheckTest : public QueueListTest {
 protected:
  // kSmall: three entries (priorities 5, 5, 3), no index. kIndexed: runs
  // of 100 above the run index's threshold, 60 down to 10 pushed between
  // them and the tail's run of 0, so indexed. kSearched: entries with four
  // keys and five values, searched deep by both.
  void make(PlantedFault::Shape shape) {
    if (shape == PlantedFault::kSmall) {
      for (std::int32_t priority : {5, 5, 3}) push(priority);
      return;
    }
    if (shape == PlantedFault::kIndexed) {
      for (std::uint32_t i = 0; i < IndexPolicy::kRunIndexFrom; ++i) push(100);
      push(0);
      for (std::int32_t priority = 60; priority >= 10; priority -= 10) push(priority);
      return;
    }
    for (std::uint32_t i = 0; i < IndexPolicy::kSearchIndexFrom + 8; ++i) {
      push(static_cast<std::int32_t>(i % 7), i % 4, i % 5);
    }
    ASSERT_EQ(list_.findByKey(9), kNoEntry);
    ASSERT_EQ(list_.findByValue(9), kNoEntry);
    ASSERT_TRUE(list_.keepsKeyIndex() && list_.keepsValueIndex());
    // Each search moves its own index's entries on.
    for (int search = 0; list_.movesIndexEntries(); ++search) {
      ASSERT_LT(search, 100000) << "the moves never end";
      ASSERT_EQ(list_.findByKey(9), kNoEntry);
      ASSERT_EQ(list_.findByValue(9), kNoEntry);
    }
  }
};

TEST_F(QueueListCheckTest, NamesEveryPlantedFault) {
  using Undo = std::function<void()>;
  using Stray = const EntryId(&)[2];
  const PlantedFault faults[] = {
      {"an indexed run's last entry not flagged", "index entry for no run", PlantedFault::kIndexed,
       [](QueueList& list, Stray) -> Undo {
         QueueItem& run = Probe::store(list)[Probe::runs(list).highest()];
         run.runIndexed = false;
         return [&run] { run.runIndexed = true; };
       }},
      {"a large queue without its run index", "index kept or missing", PlantedFault::kIndexed,
       [](QueueList& list, Stray) -> Undo {
         Probe::indexed(list) = false;
         return [&list] { Probe::indexed(list) = true; };
       }},
      {"runs indexed in a queue that keeps no run index", "unindexed queue with indexed runs",
       PlantedFault::kIndexed,
       [](QueueList& list, Stray) -> Undo {
         // Count the queue below kRunIndexFrom, where it may be either.
         const std::uint32_t count = Probe::count(list);
         Probe::count(list) = IndexPolicy::kRunIndexFrom - 1;
         Probe::indexed(list) = false;
         return [&list, count] {
           Probe::count(list) = count;
           Probe::indexed(list) = true;
         };
       }},
      {"a key index in a small queue", "small queue", PlantedFault::kSmall,
       [](QueueList& list, Stray) -> Undo {
         EXPECT_TRUE(Probe::keys(list).build(list.head(), list.count(), 1));
         return [&list] { Probe::keys(list).drop(list.head()); };
       }},
      {"a key chain looping on a member", "key index", PlantedFault::kSearched,
       [](QueueList& list, Stray) -> Undo {
         EntryStore& store = Probe::store(list);
         const EntryId second = store[list.head()].keyLink;
         const EntryId third = store[second].keyLink;
         store[second].keyLink = second;
         return [&store, second, third] { store[second].keyLink = third; };
       }},
      {"a value chain looping on a member", "value index", PlantedFault::kSearched,
       [](QueueList& list, Stray) -> Undo {
         EntryStore& store = Probe::store(list);
         const EntryId second = store[list.head()].valueLink;
         const EntryId third = store[second].valueLink;
         store[second].valueLink = second;
         return [&store, second, third] { store[second].valueLink = third; };
       }},
      {"an entry marked behind the cursor's back", "unmarked entries", PlantedFault::kSmall,
       [](QueueList& list, Stray) -> Undo {
         QueueItem& head = Probe::store(list)[list.head()];
         head.marked = true;
         return [&head] { head.marked = false; };
       }},
      {"a tail with an entry after it", "head or tail", PlantedFault::kSmall,
       [](QueueList& list, Stray) -> Undo {
         const EntryId tail = Probe::tail(list);
         Probe::tail(list) = list.at(tail).prev;
         return [&list, tail] { Probe::tail(list) = tail; };
       }},
      {"a chain back from the tail longer than the count", "longer than count",
       PlantedFault::kSmall,
       [](QueueList& list, Stray stray) -> Undo {
         // Two strays before the second entry, seen only walking back.
         EntryStore& store = Probe::store(list);
         const EntryId second = store[list.head()].next;
         store[stray[0]].priority = store[stray[1]].priority = 9;
         store[stray[1]].next = stray[0];
         store[stray[0]].prev = stray[1];
         store[stray[0]].next = second;
         store[second].prev = stray[0];
         return [&store, second, &list] { store[second].prev = list.head(); };
       }},
      {"a free slot linked into the chain", "free slot linked", PlantedFault::kSmall,
       [](QueueList& list, Stray) -> Undo {
         EntryStore& store = Probe::store(list);
         const EntryId second = store[list.head()].next;
         EntryId free = 0;
         while (store.isUsed(free)) ++free;
         store[second].prev = free;
         return [&store, second, &list] { store[second].prev = list.head(); };
       }},
      {"an entry whose prev skips one", "next and prev disagree", PlantedFault::kSmall,
       [](QueueList& list, Stray) -> Undo {
         EntryStore& store = Probe::store(list);
         const EntryId tail = Probe::tail(list);
         store[tail].prev = list.head();
         return [&store, tail, &list] { store[tail].prev = list.at(list.head()).next; };
       }},
      {"a priority above the one before it", "priorities rise", PlantedFault::kSmall,
       [](QueueList& list, Stray) -> Undo {
         QueueItem& tail = Probe::store(list)[Probe::tail(list)];
         tail.priority = 9;
         return [&tail] { tail.priority = 3; };
       }},
      {"an entry inside a run flagged", "inside a run", PlantedFault::kIndexed,
       [](QueueList& list, Stray) -> Undo {
         QueueItem& head = Probe::store(list)[list.head()];
         head.runIndexed = true;
         return [&head] { head.runIndexed = false; };
       }},
      {"the end of a run outside the range flagged", "not the next run", PlantedFault::kIndexed,
       [](QueueList& list, Stray) -> Undo {
         QueueItem& tail = Probe::store(list)[Probe::tail(list)];
         tail.runIndexed = true;
         return [&tail] { tail.runIndexed = false; };
       }},
      {"a chain back from the tail ending at a stray", "ends before the head", PlantedFault::kSmall,
       [](QueueList& list, Stray stray) -> Undo {
         EntryStore& store = Probe::store(list);
         const EntryId second = store[list.head()].next;
         store[stray[0]].priority = 9;
         store[stray[0]].next = second;
         store[second].prev = stray[0];
         return [&store, second, &list] { store[second].prev = list.head(); };
       }},
      {"a count one too high", "chain and count disagree", PlantedFault::kSmall,
       [](QueueList& list, Stray) -> Undo {
         ++Probe::count(list);
         return [&list] { --Probe::count(list); };
       }},
      {"a run in the index that is not queued", "index entry for no run", PlantedFault::kIndexed,
       [](QueueList& list, Stray stray) -> Undo {
         EXPECT_TRUE(Probe::runs(list).insert(1000, stray[0]));
         return [&list] { Probe::runs(list).erase(1000); };
       }},
      {"a used slot outside the chain", "used slot outside", PlantedFault::kSmall,
       [](QueueList&, Stray) -> Undo { return [] {}; }},
  };
  for (const PlantedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    make(fault.shape);
    ASSERT_TRUE(sound());
    EntryStore& store = Probe::store(list_);
    const EntryId stray[2] = {store.allocate(0, 0), store.allocate(0, 0)};
    const Undo undo = fault.plant(list_, stray);
    const char* said = list_.brokenInvariant();
    ASSERT_NE(said, nullptr);
    EXPECT_NE(std::strstr(said, fault.rule), nullptr) << said;
    undo();
    store.release(stray[1]);
    store.release(stray[0]);
    ASSERT_TRUE(sound());
    while (!model_.empty()) removeHead();
  }
}

}  // namespace
}  // namespace prioq
