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
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/allocate.h"
#include "queue/test_list.h"

namespace prioq {

// Reaches inside the list to plant faults (a friend of QueueList).
struct QueueListProbe {
  static std::uint32_t& count(QueueList& list) { return list.count_; }
  static QueueItem*& tail(QueueList& list) { return list.tail_; }
  static bool& indexed(QueueList& list) { return list.indexed_; }
  static RunIndex& runs(QueueList& list) { return list.runs_; }
  static KeyIndex& keys(QueueList& list) { return list.keys_; }
};

namespace {

using testing::Below;
using testing::PriorityBelow;

// The list, and beside it the entries in the order the list must hold them:
// descending priority, then push order.
class QueueListTest : public ::testing::Test {
 protected:
  QueueItem* push(std::int32_t priority, std::uint32_t key = 0, std::uint32_t value = 0) {
    QueueItem* item = platform::NewOrNull<QueueItem>();
    EXPECT_NE(item, nullptr);
    item->key = key;
    item->value = value;
    item->priority = priority;
    EXPECT_TRUE(list_.push(item));
    const auto at = std::find_if(model_.begin(), model_.end(), [priority](const QueueItem* entry) {
      return entry->priority < priority;
    });
    model_.insert(at, item);
    return item;
  }
  void remove(QueueItem* item) {
    list_.remove(item);
    model_.erase(std::find(model_.begin(), model_.end(), item));
    platform::Delete(item);
  }
  QueueItem* tail() const { return model_.back(); }

  // The self-check finds nothing, and the list holds the model's order.
  ::testing::AssertionResult sound() const {
    if (const char* broken = list_.brokenInvariant()) {
      return ::testing::AssertionFailure() << broken;
    }
    const QueueItem* item = list_.count() != 0 ? list_.head() : nullptr;
    for (std::size_t i = 0; i < model_.size(); ++i, item = item->next) {
      if (item != model_[i]) {
        return ::testing::AssertionFailure() << "order differs at position " << i;
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::uint64_t entriesAndMembersPassed() const {
    const WorkCount work = list_.work();
    return work.entriesPassed + work.chainMembersPassed;
  }

  QueueList list_;
  std::vector<QueueItem*> model_;
};

// Pushes, removals from the head, the tail and anywhere, searches by key
// and by value and marks, in queues that grow past the indexes' thresholds
// and shrink to nothing, over few priorities (long runs, often at the tail
// and indexed there) and many.
TEST_F(QueueListTest, KeepsItsOrderAndEveryInvariantThroughRandomChanges) {
  const std::uint32_t large = 3 * QueueList::kIndexFrom;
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
        remove(list_.head());  // Pop
      } else if (pick < 75) {
        remove(tail());  // the runs below the indexed range go first
      } else if (pick < 85) {
        const std::uint32_t word = Below(rng, 16);
        QueueItem* found = pick % 2 == 0 ? list_.findByKey(word) : list_.findByValue(word * 4);
        const auto expected =
            std::find_if(model_.begin(), model_.end(), [pick, word](const QueueItem* entry) {
              return pick % 2 == 0 ? entry->key == word : entry->value == word * 4;
            });
        ASSERT_EQ(found, expected == model_.end() ? nullptr : *expected) << "step " << step;
        if (found != nullptr) remove(found);
      } else if (pick < 92) {
        QueueItem* first = list_.firstUnmarked();
        const auto expected = std::find_if(model_.begin(), model_.end(),
                                           [](const QueueItem* entry) { return !entry->marked; });
        ASSERT_EQ(first, expected == model_.end() ? nullptr : *expected) << "step " << step;
        if (first != nullptr) list_.mark(first);
      } else {
        remove(model_[Below(rng, static_cast<std::uint32_t>(model_.size()))]);
      }
      ASSERT_TRUE(sound()) << "step " << step;
    }
    while (!model_.empty()) remove(list_.head());
  }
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
    for (std::uint32_t i = 0; i < QueueList::kIndexFrom + 72; ++i) push(50);
    QueueItem* lowest = push(10);
    push(30);  // through the index, which now holds the runs 30 and 50
    ASSERT_TRUE(sound());
    remove(lowest);  // the run of 30 is the tail's, and indexed
    ASSERT_TRUE(tail()->runIndexed);
    if (shape.fromItsBack) {
      push(30);
      remove(tail());
    }
    for (std::int32_t priority : {30, 20, 30, 30, 20, 50, 30}) {
      push(priority);
      ASSERT_TRUE(sound()) << "after a push of " << priority;
    }
    while (!model_.empty()) {
      remove(tail());
      ASSERT_TRUE(sound()) << model_.size() << " left";
    }
  }
}

// Searches by key and by value in a queue of 20,000 entries, each removing
// what it finds, pass a few entries and chain members each, not thousands,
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
    std::vector<QueueItem*> order(model_);
    std::shuffle(order.begin(), order.end(), rng);
    const std::uint64_t tablesBefore = list_.work().tablesBuilt;
    std::uint64_t most = 0;
    const std::uint64_t start = entriesAndMembersPassed();
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      const std::uint64_t was = entriesAndMembersPassed();
      QueueItem* item = order[i];
      QueueItem* found =
          i % 2 == 0 && !oneKey ? list_.findByKey(item->key) : list_.findByValue(item->value);
      ASSERT_EQ(found, item) << i;
      remove(found);
      most = std::max(most, entriesAndMembersPassed() - was);
    }
    EXPECT_LE(entriesAndMembersPassed() - start, 12u * kEntries);
    EXPECT_LE(most, QueueList::kSearchWalk + 100u);
    EXPECT_LE(list_.work().tablesBuilt - tablesBefore, 100u);
  }
}

// A queue whose size moves back and forth across a bound of its table's
// size (where a resize last happened, growing and then shrinking) keeps
// its table.
TEST_F(QueueListTest, AQueueHoveringAtATableBoundDoesNotRebuildItsTable) {
  std::mt19937 rng(3);
  for (std::uint32_t i = 0; i < QueueList::kSearchIndexFrom; ++i) push(0, i, i);
  ASSERT_EQ(list_.findByKey(1u << 31), nullptr);  // a miss starts the index
  ASSERT_TRUE(list_.keepsKeyIndex());
  auto hover = [this, &rng](const char* where) {
    SCOPED_TRACE(where);
    const std::uint64_t built = list_.work().tablesBuilt;
    for (int round = 0; round < 200; ++round) {
      for (int i = 0; i < 5; ++i) push(PriorityBelow(rng, 8), Below(rng, 1000), 0);
      for (int i = 0; i < 5; ++i) remove(list_.head());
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
  while (list_.work().tablesBuilt == built) remove(list_.head());
  hover("at a lower bound");
}

// The run index is kept from kIndexFrom entries until the count falls below
// kIndexBelow, with no node left once it is dropped; the indexes by key and
// by value only once a search that passes kSearchWalk entries runs in a
// queue of kSearchIndexFrom, each for its own word, until the count falls
// below kSearchIndexBelow.
TEST_F(QueueListTest, KeepsEachIndexOnlyInsideItsThresholds) {
  std::mt19937 rng(11);
  while (list_.count() < 2 * QueueList::kIndexFrom) {
    ASSERT_EQ(list_.keepsRunIndex(), list_.count() >= QueueList::kIndexFrom) << list_.count();
    push(PriorityBelow(rng, 100), list_.count(), list_.count());
    ASSERT_TRUE(list_.keepsRunIndex() || list_.runIndexNodes() == 0) << list_.count();
  }
  EXPECT_GT(list_.runIndexNodes(), 0u);
  while (list_.count() > 0) {
    remove(list_.head());
    ASSERT_EQ(list_.keepsRunIndex(), list_.count() >= QueueList::kIndexBelow) << list_.count();
    ASSERT_TRUE(list_.keepsRunIndex() || list_.runIndexNodes() == 0) << list_.count();
  }

  // Below kSearchIndexFrom no search starts an index, however far it goes.
  for (std::uint32_t i = 0; i + 1 < QueueList::kSearchIndexFrom; ++i) push(0, i, i);
  EXPECT_EQ(list_.findByKey(1u << 31), nullptr);
  EXPECT_EQ(list_.findByValue(1u << 31), nullptr);
  EXPECT_FALSE(list_.keepsKeyIndex() || list_.keepsValueIndex());
  push(0, 1u << 30, 1u << 30);
  // A match within the walk starts none either; one further starts its
  // word's index alone.
  EXPECT_EQ(list_.findByKey(1), model_[1]);
  EXPECT_FALSE(list_.keepsKeyIndex() || list_.keepsValueIndex());
  EXPECT_EQ(list_.findByKey(1u << 30), model_.back());
  EXPECT_TRUE(list_.keepsKeyIndex());
  EXPECT_FALSE(list_.keepsValueIndex());
  EXPECT_EQ(list_.findByValue(1u << 31), nullptr);
  EXPECT_TRUE(list_.keepsValueIndex());
  while (list_.count() > 0) {
    remove(list_.head());
    const bool kept = list_.count() >= QueueList::kSearchIndexBelow;
    ASSERT_EQ(list_.keepsKeyIndex(), kept) << list_.count();
    ASSERT_EQ(list_.keepsValueIndex(), kept) << list_.count();
  }
}

// Faults planted in a sound list, one at a time, each for one check of the
// self-check, which must name it; undone, the list is sound again.
struct PlantedFault {
  const char* name;
  const char* rule;  // a part of what the check must say
  enum Shape { kSmall, kIndexed, kSearched } shape;
  // Plants the fault and returns what undoes it.
  std::function<std::function<void()>(QueueList& list, QueueItem* stray)> plant;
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
      for (std::uint32_t i = 0; i < QueueList::kIndexFrom; ++i) push(100);
      push(0);
      for (std::int32_t priority = 60; priority >= 10; priority -= 10) push(priority);
      return;
    }
    for (std::uint32_t i = 0; i < QueueList::kSearchIndexFrom + 8; ++i) {
      push(static_cast<std::int32_t>(i % 7), i % 4, i % 5);
    }
    ASSERT_EQ(list_.findByKey(9), nullptr);
    ASSERT_EQ(list_.findByValue(9), nullptr);
    ASSERT_TRUE(list_.keepsKeyIndex() && list_.keepsValueIndex());
  }
};

TEST_F(QueueListCheckTest, NamesEveryPlantedFault) {
  using Undo = std::function<void()>;
  using P = QueueListProbe;
  const PlantedFault faults[] = {
      {"a rule of the run index broken", "not flagged", PlantedFault::kIndexed,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* run = P::runs(list).highest();
         run->runIndexed = false;
         return [run] { run->runIndexed = true; };
       }},
      {"a large queue without its run index", "index kept or missing", PlantedFault::kIndexed,
       [](QueueList& list, QueueItem*) -> Undo {
         P::indexed(list) = false;
         return [&list] { P::indexed(list) = true; };
       }},
      {"runs indexed in a queue that keeps no run index", "unindexed queue with indexed runs",
       PlantedFault::kIndexed,
       [](QueueList& list, QueueItem*) -> Undo {
         // Count the queue below kIndexFrom, where it may be either.
         const std::uint32_t count = P::count(list);
         P::count(list) = QueueList::kIndexFrom - 1;
         P::indexed(list) = false;
         return [&list, count] {
           P::count(list) = count;
           P::indexed(list) = true;
         };
       }},
      {"a key index in a small queue", "small queue", PlantedFault::kSmall,
       [](QueueList& list, QueueItem*) -> Undo {
         EXPECT_TRUE(P::keys(list).build(list.head(), list.count(), 1));
         return [&list] { P::keys(list).drop(); };
       }},
      {"a key chain looping on a member", "key index", PlantedFault::kSearched,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* second = list.head()->keyLink;
         QueueItem* third = second->keyLink;
         second->keyLink = second;
         return [second, third] { second->keyLink = third; };
       }},
      {"a value chain looping on a member", "value index", PlantedFault::kSearched,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* second = list.head()->valueLink;
         QueueItem* third = second->valueLink;
         second->valueLink = second;
         return [second, third] { second->valueLink = third; };
       }},
      {"an entry marked behind the cursor's back", "unmarked entries", PlantedFault::kSmall,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* head = list.head();
         head->marked = true;
         return [head] { head->marked = false; };
       }},
      {"a tail with an entry after it", "head or tail", PlantedFault::kSmall,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* tail = P::tail(list);
         P::tail(list) = tail->prev;
         return [&list, tail] { P::tail(list) = tail; };
       }},
      {"a chain back from the tail longer than the count", "longer than count",
       PlantedFault::kSmall,
       [](QueueList& list, QueueItem* stray) -> Undo {
         // Two strays before the second entry, seen only walking back.
         QueueItem* second = list.head()->next;
         stray[0].priority = stray[1].priority = 9;
         stray[1].next = &stray[0];
         stray[0].prev = &stray[1];
         stray[0].next = second;
         second->prev = &stray[0];
         return [second, &list] { second->prev = list.head(); };
       }},
      {"an entry whose prev skips one", "next and prev disagree", PlantedFault::kSmall,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* tail = P::tail(list);
         tail->prev = list.head();
         return [tail, &list] { tail->prev = list.head()->next; };
       }},
      {"a priority above the one before it", "priorities rise", PlantedFault::kSmall,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* tail = P::tail(list);
         tail->priority = 9;
         return [tail] { tail->priority = 3; };
       }},
      {"an entry inside a run flagged", "inside a run", PlantedFault::kIndexed,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* head = list.head();
         head->runIndexed = true;
         return [head] { head->runIndexed = false; };
       }},
      {"the end of a run outside the range flagged", "not the next run", PlantedFault::kIndexed,
       [](QueueList& list, QueueItem*) -> Undo {
         QueueItem* tail = P::tail(list);
         tail->runIndexed = true;
         return [tail] { tail->runIndexed = false; };
       }},
      {"a chain back from the tail ending at a stray", "ends before the head", PlantedFault::kSmall,
       [](QueueList& list, QueueItem* stray) -> Undo {
         QueueItem* second = list.head()->next;
         stray[0].priority = 9;
         stray[0].next = second;
         second->prev = &stray[0];
         return [second, &list] { second->prev = list.head(); };
       }},
      {"a count one too high", "chain and count disagree", PlantedFault::kSmall,
       [](QueueList& list, QueueItem*) -> Undo {
         ++P::count(list);
         return [&list] { --P::count(list); };
       }},
      {"a run in the index that is not queued", "index entry for no run", PlantedFault::kIndexed,
       [](QueueList& list, QueueItem* stray) -> Undo {
         stray[0].priority = 1000;
         EXPECT_TRUE(P::runs(list).insert(&stray[0]));
         return [&list, stray] { P::runs(list).erase(&stray[0]); };
       }},
  };
  for (const PlantedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    make(fault.shape);
    ASSERT_TRUE(sound());
    QueueItem stray[2];
    const Undo undo = fault.plant(list_, stray);
    const char* said = list_.brokenInvariant();
    ASSERT_NE(said, nullptr);
    EXPECT_NE(std::strstr(said, fault.rule), nullptr) << said;
    undo();
    ASSERT_TRUE(sound());
    while (!model_.empty()) remove(list_.head());
  }
}

}  // namespace
}  // namespace prioq
