// The start of the search for the first unmarked entry on its own: entries
// linked into a list of the test's making, in queue order, marked and
// removed as the queue does, and the cursor checked after every change
// against a plain search of that list.

#include "queue/unmarked_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "queue/test_list.h"

namespace prioq {
namespace {

using List = testing::TestList;
using testing::Below;
using testing::PriorityBelow;

// Drives list and cursor together as the queue's operations do.
struct Fixture {
  List list;
  UnmarkedCursor cursor{list.store()};

  void push(std::int32_t priority) { cursor.pushed(list.push(priority)); }
  // MarkNext.
  EntryId mark() {
    const EntryId item = cursor.first(list.head());
    if (item != kNoEntry) {
      list[item].marked = true;
      cursor.marked(item);
    }
    return item;
  }
  void remove(EntryId item) {
    cursor.leaving(item);
    list.unlink(item);
  }
  // PopNextUnmarked.
  EntryId popUnmarked() {
    const EntryId item = cursor.first(list.head());
    if (item != kNoEntry) remove(item);
    return item;
  }
  // The storage moves entries; `moves` is told of each.
  void compact(std::vector<std::pair<EntryId, EntryId>>* moves = nullptr) {
    list.compact([&](EntryId from, EntryId to) {
      cursor.relocated(from, to);
      if (moves != nullptr) moves->emplace_back(from, to);
    });
  }
  ::testing::AssertionResult sound() {
    if (!cursor.isWellFormed(list.head(), list.count())) {
      return ::testing::AssertionFailure() << "invariants broken";
    }
    return ::testing::AssertionSuccess();
  }
};

// Many claims out, as in two-phase consumption: pushes land among and ahead
// of the claimed entries, claims complete oldest first, and entries leave
// from anywhere; every search must find the first unmarked entry.
TEST(UnmarkedCursorTest, FindsTheFirstUnmarkedEntryAfterEveryChange) {
  for (std::int32_t priorities : {1, 8, 1000}) {
    SCOPED_TRACE(priorities);
    std::mt19937 rng(3);
    Fixture f;
    std::vector<EntryId> claims;
    for (int i = 0; i < 200; ++i) f.push(PriorityBelow(rng, priorities));
    for (int step = 0; step < 20000; ++step) {
      const std::uint32_t pick = Below(rng, 100);
      if (pick < 35 || f.list.count() == 0) {
        f.push(PriorityBelow(rng, priorities));
      } else if (pick < 65) {
        const EntryId expected = f.list.firstUnmarked();
        ASSERT_EQ(f.mark(), expected) << "step " << step;
        if (expected != kNoEntry) claims.push_back(expected);
      } else if (pick < 85 && !claims.empty()) {
        f.remove(claims.front());  // the oldest claim completes
        claims.erase(claims.begin());
      } else if (pick < 92) {
        const EntryId expected = f.list.firstUnmarked();
        ASSERT_EQ(f.popUnmarked(), expected) << "step " << step;
      } else {
        const EntryId item = f.list.at(Below(rng, f.list.count()));
        if (f.list[item].marked) continue;  // claims leave through their list
        f.remove(item);
      }
      if (step % 97 == 0) {
        // Storage moves: the claims move with their entries.
        std::vector<std::pair<EntryId, EntryId>> moves;
        f.compact(&moves);
        for (const auto& [from, to] : moves) std::replace(claims.begin(), claims.end(), from, to);
      }
      ASSERT_TRUE(f.sound()) << "step " << step;
    }
  }
}

// The case the resume point is for: a push ahead of many claims is claimed,
// and the next search goes straight back to where it stood, passing none
// of the claimed entries between (the cursor's count of entries passed
// shows it); a second push behind the first still counts.
TEST(UnmarkedCursorTest, ResumesBehindTheClaimsAfterAPushAheadOfThem) {
  Fixture f;
  for (int i = 0; i < 100; ++i) f.push(5);
  for (int i = 0; i < 50; ++i) ASSERT_NE(f.mark(), kNoEntry);
  const EntryId fiftieth = f.list.at(50);
  f.push(9);  // ahead of every claim
  f.push(7);  // between it and the claims
  ASSERT_TRUE(f.sound());
  EXPECT_EQ(f.list[f.mark()].priority, 9);
  EXPECT_EQ(f.list[f.mark()].priority, 7);
  const std::uint64_t passed = f.cursor.work().entriesPassed;
  EXPECT_EQ(f.mark(), fiftieth);
  EXPECT_EQ(f.cursor.work().entriesPassed, passed) << "walked the claims again";
  ASSERT_TRUE(f.sound());
  // The entry the search would resume at leaves, then everything is marked.
  const EntryId resumeAt = f.list.firstUnmarked();
  const EntryId behind = f.list[resumeAt].next;
  f.push(8);
  f.remove(resumeAt);
  ASSERT_TRUE(f.sound());
  EXPECT_EQ(f.list[f.mark()].priority, 8);
  EXPECT_EQ(f.mark(), behind);
  while (f.mark() != kNoEntry) ASSERT_TRUE(f.sound());
  EXPECT_EQ(f.list.firstUnmarked(), kNoEntry);
  f.push(1);
  EXPECT_EQ(f.mark(), f.list.at(f.list.count() - 1));
  ASSERT_TRUE(f.sound());
}

// The storage moves entries out of the blocks a shrinking queue leaves
// sparse: the start and the resume point move with theirs, and the search
// still finds the first unmarked entry.
TEST(UnmarkedCursorTest, FollowsItsEntriesWhenTheStorageMovesThem) {
  std::mt19937 rng(11);
  Fixture f;
  for (int i = 0; i < 3000; ++i) f.push(PriorityBelow(rng, 50));
  for (int i = 0; i < 700; ++i) ASSERT_NE(f.mark(), kNoEntry);
  f.push(60);  // ahead of the claims: the search resumes behind them later
  std::size_t moved = 0;
  while (f.list.count() > 20) {
    const EntryId item = f.list.at(Below(rng, f.list.count()));
    if (Below(rng, 4) == 0) {
      const EntryId expected = f.list.firstUnmarked();
      ASSERT_EQ(f.mark(), expected);
    }
    f.remove(item);
    std::vector<std::pair<EntryId, EntryId>> moves;
    f.compact(&moves);
    moved += moves.size();
    ASSERT_TRUE(f.sound()) << f.list.count();
    ASSERT_EQ(f.cursor.first(f.list.head()), f.list.firstUnmarked()) << f.list.count();
  }
  EXPECT_GT(moved, 0u);
}

// The check itself: each way the cursor can disagree with the list it
// keeps track of is caught. Two states to plant in: ten entries of one
// priority with the first three marked (the search starts at the fourth),
// and the same with five marked and then one pushed ahead of them (the
// search starts at that one and resumes at the sixth, one unmarked entry
// before it).
TEST(UnmarkedCursorCheckTest, CatchesEachWayOfDisagreeingWithTheList) {
  auto marked = [](Fixture& f, int marks) {
    for (int i = 0; i < 10; ++i) f.push(5);
    for (int i = 0; i < marks; ++i) ASSERT_NE(f.mark(), kNoEntry);
  };
  auto resuming = [&marked](Fixture& f) {
    marked(f, 5);
    f.push(9);
  };
  const struct {
    const char* name;
    std::function<void(Fixture&)> make;
    std::function<void(Fixture&)> plant;
  } kFaults[] = {
      {"an entry marked before the cursor started", [&marked](Fixture& f) { marked(f, 0); },
       [](Fixture& f) { f.list[f.list.at(4)].marked = true; }},
      {"an unmarked entry before the start", [&marked](Fixture& f) { marked(f, 3); },
       [](Fixture& f) { f.list[f.list.at(1)].marked = false; }},
      {"the start no longer queued", [&marked](Fixture& f) { marked(f, 3); },
       [](Fixture& f) { f.list.unlink(f.list.at(3)); }},
      {"the resume point no longer queued", resuming,
       [](Fixture& f) { f.list.unlink(f.list.at(6)); }},
      {"a push ahead of the start not counted", resuming, [](Fixture& f) { f.list.push(9); }},
      {"an unmarked entry before the resume point of its priority", resuming,
       [](Fixture& f) { f.list[f.list.head()].priority = 5; }},
  };
  for (const auto& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    Fixture f;
    fault.make(f);
    ASSERT_TRUE(f.sound());
    fault.plant(f);
    EXPECT_FALSE(f.sound());
  }
  // A count that leaves out an entry, stopped and running.
  Fixture stopped;
  marked(stopped, 0);
  EXPECT_FALSE(stopped.cursor.isWellFormed(stopped.list.head(), stopped.list.count() - 1));
  Fixture running;
  resuming(running);
  EXPECT_FALSE(running.cursor.isWellFormed(running.list.head(), running.list.count() - 1));
}

}  // namespace
}  // namespace prioq
