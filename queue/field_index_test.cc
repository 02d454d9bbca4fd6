// The index by key or value on its own: entries linked into a list of the
// test's making, in queue order, and the index checked after every insertion
// and removal, and at every step of a move into a new table, against a plain
// search of that list.

#include "queue/field_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

#include "queue/test_list.h"

namespace prioq {
namespace {

using List = testing::TestList;
using testing::Below;
using testing::PriorityBelow;

struct Shape {
  const char* name;
  std::uint32_t keys;       // keys drawn from [0, keys)
  std::int32_t priorities;  // priorities drawn from [0, priorities)
};

void PrintTo(const Shape& shape, std::ostream* out) {
  *out << shape.name;
}

class FieldIndexTest : public ::testing::TestWithParam<Shape> {};

// Pushes and removals at random, from the head, the tail and anywhere, with
// the table resized as the size and the sharing change, and searches for
// present and absent keys after each.
TEST_P(FieldIndexTest, AgreesWithASearchOfTheListAfterEveryChange) {
  const Shape shape = GetParam();
  std::mt19937 rng(5);
  List list;
  KeyIndex index(list.store());
  for (int i = 0; i < 40; ++i) {
    list.push(PriorityBelow(rng, shape.priorities), Below(rng, shape.keys));
  }
  ASSERT_TRUE(index.build(list.head(), list.count(), 1));
  ASSERT_TRUE(index.isWellFormed(list.head(), list.count()));
  for (int step = 0; step < 12000; ++step) {
    if (step % 4000 == 3999) {
      // Dropped wherever a move stands, and built again.
      index.drop(list.head());
      ASSERT_TRUE(index.isWellFormed(list.head(), list.count())) << "step " << step;
      ASSERT_TRUE(index.build(list.head(), list.count(), 1));
    }
    // Grow to about 1,500 entries, then shrink, twice, so that the storage
    // grows by whole blocks and moves entries out of them.
    const bool growing = (step / 3000) % 2 == 0;
    if (list.count() == 0 || Below(rng, 100) < (growing ? 70u : 30u)) {
      const EntryId item = list.push(PriorityBelow(rng, shape.priorities), Below(rng, shape.keys));
      index.insert(item);
    } else {
      const std::uint32_t where = Below(rng, 3);
      const EntryId item = where == 0   ? list.head()
                           : where == 1 ? list.at(list.count() - 1)
                                        : list.at(Below(rng, list.count()));
      index.remove(item);
      list.unlink(item);
      // The storage moves entries out of what the removals left sparse.
      list.compact([&index](EntryId from, EntryId to) { index.relocate(from, to); });
    }
    // The sharing changes every thousand steps; moves of every length:
    // some calls move nothing, some dozens.
    index.share(1u + static_cast<unsigned>(step / 1000) % 2u);
    index.keepUp(list.head(), list.count(), Below(rng, 3) == 0 ? 0 : Below(rng, 40));
    ASSERT_TRUE(index.isWellFormed(list.head(), list.count())) << "step " << step;
    for (std::uint32_t key : {Below(rng, shape.keys), shape.keys + 1}) {
      ASSERT_EQ(index.find(key), list.firstWithKey(key)) << "step " << step << ", key " << key;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FieldIndexTest,
                         ::testing::Values(Shape{"one_key", 1, 1000}, Shape{"one_key_levels", 1, 8},
                                           Shape{"distinct", 1u << 30, 1000},
                                           Shape{"few_keys", 8, 50},
                                           Shape{"equal_priorities", 300, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

// The check itself: each way of breaking a chain is caught, and a sound
// index, once checked, is left exactly as it was.
TEST(FieldIndexCheckTest, CatchesEachBrokenChainAndLeavesASoundOneAlone) {
  auto make = [](List& list, KeyIndex& index) {
    for (std::uint32_t i = 0; i < 64; ++i) list.push(static_cast<std::int32_t>(i % 7), i % 4);
    ASSERT_TRUE(index.build(list.head(), list.count(), 1));
    while (index.moving()) index.advance(UINT32_MAX);
  };
  {
    List list;
    KeyIndex index(list.store());
    make(list, index);
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(index.isWellFormed(list.head(), list.count()));
      for (std::uint32_t key = 0; key < 4; ++key)
        EXPECT_EQ(index.find(key), list.firstWithKey(key));
    }
  }
  {
    SCOPED_TRACE("an entry missing from its chain");
    List list;
    KeyIndex index(list.store());
    make(list, index);
    list.push(100, 1);  // not inserted
    EXPECT_FALSE(index.isWellFormed(list.head(), list.count()));
  }
  {
    SCOPED_TRACE("two members of a chain out of queue order");
    List list;
    KeyIndex index(list.store());
    make(list, index);
    const EntryId first = list.firstWithKey(2);
    ASSERT_NE(first, kNoEntry);
    const EntryId second = list[first].keyLink;
    const EntryId third = list[second].keyLink;
    // first -> third -> second -> (after third)
    const EntryId after = list[third].keyLink;
    list[first].keyLink = third;
    list[third].keyLink = second;
    list[second].keyLink = after;
    EXPECT_FALSE(index.isWellFormed(list.head(), list.count()));
  }
  {
    SCOPED_TRACE("a chain holding an entry no longer queued");
    List list;
    KeyIndex index(list.store());
    make(list, index);
    list.unlink(list.at(10));  // still in the index
    EXPECT_FALSE(index.isWellFormed(list.head(), list.count()));
  }
  {
    SCOPED_TRACE("an entry behind the frontier that says it is in the new table");
    List list;
    KeyIndex index(list.store());
    for (std::uint32_t i = 0; i < 64; ++i) list.push(static_cast<std::int32_t>(i % 7), i % 4);
    ASSERT_TRUE(index.build(list.head(), list.count(), 1));
    while (index.moving() && index.frontier() == list.head()) index.advance(10);
    ASSERT_TRUE(index.isWellFormed(list.head(), list.count()));
    list[list.at(30)].indexSides ^= kKeySide;
    EXPECT_FALSE(index.isWellFormed(list.head(), list.count()));
  }
}

// A move, one entry at a time, from the first build or from an old table:
// at every position of the frontier every key is found where a search of
// the list finds it, while entries are pushed on both sides of it and the
// frontier itself leaves; only the first build scans the storage, and a
// resize's old table goes to the storage to free when, and only when, the
// move ends.
TEST(FieldIndexMoveTest, EverySearchExactAtEveryFrontier) {
  enum Start { kFirstBuild, kResize };
  for (const Start start : {kFirstBuild, kResize}) {
    SCOPED_TRACE(start == kFirstBuild ? "first build" : "resize");
    std::mt19937 rng(9);
    List list;
    KeyIndex index(list.store());
    for (int i = 0; i < 300; ++i) list.push(PriorityBelow(rng, 20), Below(rng, 60));
    ASSERT_TRUE(index.build(list.head(), list.count(), 1));
    if (start == kResize) {
      while (index.moving()) index.advance(UINT32_MAX);
      while (list.count() < 1000) index.insert(list.push(PriorityBelow(rng, 20), Below(rng, 60)));
      index.keepUp(list.head(), list.count(), 0);
    }
    // What the store holds to free: its own blocks, and the index's tables.
    const auto gaveBack = [&list] {
      void* blocks[EntryStore::kMostReleased];
      list.store().takeReleased(blocks);
      for (void* block : blocks) std::free(block);
      return blocks[0] != nullptr;
    };
    gaveBack();
    ASSERT_TRUE(index.moving());
    const std::uint64_t scannedBefore = index.work().slotsScanned;
    for (int step = 0; index.moving(); ++step) {
      ASSERT_LT(step, 5000) << "the move never ends";
      switch (Below(rng, 4)) {
        case 0:  // anywhere, before or after the frontier
          index.insert(list.push(PriorityBelow(rng, 20), Below(rng, 60)));
          gaveBack();
          break;
        case 1: {  // anywhere, or the frontier itself
          const EntryId item =
              Below(rng, 2) == 0 ? index.frontier() : list.at(Below(rng, list.count()));
          index.remove(item);
          list.unlink(item);
          break;
        }
        default:
          index.advance(1);
          ASSERT_EQ(gaveBack(), start == kResize && !index.moving()) << "step " << step;
      }
      ASSERT_TRUE(index.isWellFormed(list.head(), list.count())) << "step " << step;
      for (std::uint32_t key = 0; key <= 60; ++key) {
        ASSERT_EQ(index.find(key), list.firstWithKey(key)) << "step " << step << ", key " << key;
      }
    }
    EXPECT_EQ(index.work().slotsScanned > scannedBefore, start == kFirstBuild);
  }
}

}  // namespace
}  // namespace prioq
