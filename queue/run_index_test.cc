// The run index on its own: runs inserted at every kind of place, replaced
// and erased at random, the tree checked after every change (every rule,
// its ends, its node count) and its order and searches compared with a
// std::map of the same priorities; and faults planted in a sound tree, each
// of which the check must name.

#include "queue/run_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace prioq {

// Reaches the index's own fields to plant faults (a friend of RunIndex).
struct RunIndexProbe {
  static unsigned& height(RunIndex& index) { return index.height_; }
  static std::uint32_t& spares(RunIndex& index) { return index.spares_; }
  static std::uint32_t& nodesInTree(RunIndex& index) { return index.nodesInTree_; }
  static RunIndex::Node*& highestLeaf(RunIndex& index) { return index.highestLeaf_; }
};

namespace {

class RunIndexTest : public ::testing::Test {
 protected:
  ~RunIndexTest() override { index_.clear(); }

  QueueItem* entry(std::int32_t priority) {
    items_.push_back(std::make_unique<QueueItem>());
    items_.back()->priority = priority;
    return items_.back().get();
  }

  // Adds a run of `priority`, not indexed yet, the way the queue does: at
  // the place a search found, or (`how` odd) by a search of its own.
  void insert(std::int32_t priority, std::uint32_t how) {
    QueueItem* item = entry(priority);
    if (how % 2 == 0 && !model_.empty() && priority <= model_.rbegin()->first) {
      RunIndex::Path path;
      ASSERT_EQ(index_.findAtOrAbove(priority, path), model_.lower_bound(priority)->second);
      ASSERT_NE(index_.foundPriority(path), priority);
      ASSERT_TRUE(index_.insertAt(item, path));
    } else {
      ASSERT_TRUE(index_.insert(item));
    }
    model_[priority] = item;
  }

  // The tree keeps every rule, holds the model's runs in order, and every
  // search finds the model's answer; it has at most one node (spares
  // included) for every four runs, give or take the spares of a small tree.
  ::testing::AssertionResult agrees(std::mt19937& rng) {
    if (const char* broken = index_.brokenRule()) return ::testing::AssertionFailure() << broken;
    RunIndex::InOrder walk(index_);
    for (const auto& [priority, item] : model_) {
      if (walk.current() != item) {
        return ::testing::AssertionFailure() << "order differs at " << priority;
      }
      walk.next();
    }
    if (walk.current() != nullptr)
      return ::testing::AssertionFailure() << "more runs than the model";
    if (index_.empty() != model_.empty()) return ::testing::AssertionFailure() << "empty";
    if (index_.nodesAllocated() > model_.size() / 4 + 4) {
      return ::testing::AssertionFailure()
             << index_.nodesAllocated() << " nodes for " << model_.size() << " runs";
    }
    if (model_.empty()) return ::testing::AssertionSuccess();
    if (index_.lowest() != model_.begin()->second || index_.highest() != model_.rbegin()->second ||
        index_.lowestPriority() != model_.begin()->first ||
        index_.highestPriority() != model_.rbegin()->first) {
      return ::testing::AssertionFailure() << "the ends";
    }
    for (int i = 0; i < 4; ++i) {
      const std::int32_t at = Priority(rng);
      if (at > model_.rbegin()->first) continue;  // no run at or above it
      RunIndex::Path path;
      const auto expected = model_.lower_bound(at);
      if (index_.findAtOrAbove(at, path) != expected->second ||
          index_.foundPriority(path) != expected->first) {
        return ::testing::AssertionFailure() << "search for " << at;
      }
    }
    return ::testing::AssertionSuccess();
  }

  static std::int32_t Priority(std::mt19937& rng) {
    return static_cast<std::int32_t>(rng() % 20001) - 10000;
  }

  // A tree three levels deep, for the planted faults: runs arriving in
  // order leave their leaves half full.
  void fillInOrder(std::int32_t runs) {
    for (std::int32_t i = 0; i < runs; ++i) insert(i * 2, static_cast<std::uint32_t>(i));
  }

  std::vector<std::unique_ptr<QueueItem>> items_;
  std::map<std::int32_t, QueueItem*> model_;
  RunIndex index_;
};

TEST_F(RunIndexTest, KeepsEveryRuleThroughInsertsReplacementsAndErasures) {
  std::mt19937 rng(9);
  for (int step = 0; step < 30000; ++step) {
    // Grow to a few thousand runs, shrink to none, and so on.
    const bool growing = (step / 5000) % 2 == 0;
    const std::uint32_t pick = static_cast<std::uint32_t>(rng() % 100);
    if (model_.empty() || pick < (growing ? 65u : 25u)) {
      const std::int32_t priority = Priority(rng);
      if (model_.count(priority) == 0) insert(priority, static_cast<std::uint32_t>(rng()));
    } else if (pick < 75) {
      // The queue replaces a run's entry through a search's path or by
      // the entry alone.
      auto at = std::next(model_.begin(), static_cast<long>(rng() % model_.size()));
      QueueItem* item = entry(at->first);
      if (pick % 2 == 0) {
        RunIndex::Path path;
        ASSERT_EQ(index_.findAtOrAbove(at->first, path), at->second);
        index_.replaceAt(path, item);
      } else {
        index_.replace(at->second, item);
      }
      EXPECT_FALSE(at->second->runIndexed);
      EXPECT_TRUE(item->runIndexed);
      at->second = item;
    } else {
      // Erase the lowest, the highest (as Pop does) or any run.
      const std::uint32_t where = static_cast<std::uint32_t>(rng() % 3);
      auto at = where == 0   ? model_.begin()
                : where == 1 ? std::prev(model_.end())
                             : std::next(model_.begin(), static_cast<long>(rng() % model_.size()));
      if (where == 1 && pick % 2 == 0) {
        index_.eraseHighest();
      } else {
        index_.erase(at->second);
      }
      EXPECT_FALSE(at->second->runIndexed);
      model_.erase(at);
    }
    ASSERT_TRUE(agrees(rng)) << "step " << step;
  }
  index_.clear();
  EXPECT_TRUE(index_.empty());
  EXPECT_LE(index_.nodesAllocated(), model_.size() / 23);
  for (const auto& entry : model_) EXPECT_FALSE(entry.second->runIndexed);
}

// The shapes that split and merge the most at the edges: runs arriving in
// rising, falling and alternating order, then leaving from either end.
TEST_F(RunIndexTest, KeepsEveryRuleWhenRunsArriveAndLeaveInOrder) {
  std::mt19937 rng(4);
  for (std::int32_t i = 0; i < 600; ++i) {
    insert(i, 1);
    ASSERT_TRUE(agrees(rng)) << "rising " << i;
  }
  for (std::int32_t i = -1; i > -600; --i) {
    insert(i, 0);
    ASSERT_TRUE(agrees(rng)) << "falling " << i;
  }
  for (std::int32_t i = 0; i < 600; ++i) {
    insert(1000 + (i % 2 == 0 ? i : 1200 - i), 0);
    ASSERT_TRUE(agrees(rng)) << "alternating " << i;
  }
  while (!model_.empty()) {
    auto at = model_.size() % 3 == 0 ? model_.begin() : std::prev(model_.end());
    if (model_.size() % 3 == 1) {
      index_.eraseHighest();  // as Pop takes the head's run
    } else {
      index_.erase(at->second);
    }
    model_.erase(at);
    ASSERT_TRUE(agrees(rng)) << model_.size() << " left";
  }
  EXPECT_TRUE(index_.empty());
}

// A tree of tens of thousands of runs arriving at random passes runs to
// neighbours before it splits: it keeps every rule, its leaves stay about
// four fifths full (nodes, spares and inner ones included, at most one for
// every 23 runs, where splitting at once leaves one for every 21 or so),
// and it empties the same way.
TEST_F(RunIndexTest, LargeTreesKeepTheirLeavesFull) {
  std::vector<std::int32_t> priorities(40000);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    priorities[i] = static_cast<std::int32_t>(i) * 3;
  }
  std::mt19937 rng(8);
  std::shuffle(priorities.begin(), priorities.end(), rng);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    insert(priorities[i], static_cast<std::uint32_t>(i));
    if (i % 4000 == 0) {
      ASSERT_TRUE(agrees(rng)) << i << " runs";
    }
  }
  ASSERT_TRUE(agrees(rng));
  EXPECT_LE(index_.nodesAllocated(), model_.size() / 23);
  std::shuffle(priorities.begin(), priorities.end(), rng);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    auto at = model_.find(priorities[i]);
    index_.erase(at->second);
    model_.erase(at);
    if (i % 4000 == 0) {
      ASSERT_TRUE(agrees(rng)) << model_.size() << " runs left";
    }
  }
  EXPECT_TRUE(index_.empty());
}

// From kShiftFromHeight on, a full leaf passes a run to its upper
// neighbour under the same parent, or, when that one is full too, to its
// lower one, the new run going there itself when it is below every run of
// the leaf; a tree filled in order (leaves half full, inner splits at every
// level) is tall enough, and the leaf and its neighbours are filled to make
// each case happen. The parent's keys must follow every move.
TEST_F(RunIndexTest, TallTreesPassRunsToEitherNeighbour) {
  std::mt19937 rng(6);
  constexpr std::int32_t kSpacing = 1000;
  for (std::int32_t i = 0; i < 12000; ++i) insert(i * kSpacing, static_cast<std::uint32_t>(i));
  ASSERT_TRUE(agrees(rng));
  ASSERT_GE(index_.height(), RunIndex::kShiftFromHeight);
  const unsigned leafLevel = index_.height() - 1;
  RunIndex::Path path;
  index_.findAtOrAbove(6000 * kSpacing, path);
  RunIndex::Node* const leaf = path.node[leafLevel];
  RunIndex::Node* const parent = path.node[leafLevel - 1];
  const unsigned at = path.slot[leafLevel - 1];
  ASSERT_TRUE(at > 0 && at + 1 < parent->count) << "a leaf with neighbours on both sides";
  RunIndex::Node* const lower = parent->child(at - 1);
  RunIndex::Node* const upper = parent->child(at + 1);
  std::int32_t offset = 0;
  // A new run halfway between the node's two lowest, so inside it, and
  // leaving room below it.
  auto insertInto = [&](const RunIndex::Node* node) {
    ++offset;
    insert(node->priority[0] + kSpacing / 2 + offset, static_cast<std::uint32_t>(offset));
  };
  auto fill = [&](const RunIndex::Node* node) {
    while (node->count < RunIndex::kFanout) {
      insertInto(node);
      ASSERT_TRUE(agrees(rng));
    }
  };
  fill(leaf);
  std::uint32_t upperCount = upper->count;
  insertInto(leaf);
  ASSERT_TRUE(agrees(rng)) << "a run passed to the upper neighbour";
  EXPECT_EQ(upper->count, upperCount + 1);
  fill(upper);
  std::uint32_t lowerCount = lower->count;
  insertInto(leaf);
  ASSERT_TRUE(agrees(rng)) << "a run passed to the lower neighbour";
  EXPECT_EQ(lower->count, lowerCount + 1);
  lowerCount = lower->count;
  insert(leaf->priority[0] - 1, 0);  // below every run of the leaf
  ASSERT_TRUE(agrees(rng)) << "the new run itself to the lower neighbour";
  EXPECT_EQ(lower->count, lowerCount + 1);
  EXPECT_EQ(leaf->count, RunIndex::kFanout);
}

// Faults in the index's own fields, beside the tree: its height, its
// spare and counted nodes, its ends, and an empty index that still counts.
TEST_F(RunIndexTest, NamesEveryPlantedFaultOfItsOwnFields) {
  fillInOrder(2000);
  std::mt19937 rng(1);
  ASSERT_TRUE(agrees(rng));
  using P = RunIndexProbe;
  const struct {
    const char* name;
    const char* rule;  // a part of what the check must say
    std::function<std::function<void()>(RunIndex& index)> plant;
  } kFaults[] = {
      {"a height of zero over a tree", "root and the height",
       [](RunIndex& index) -> std::function<void()> {
         const unsigned height = P::height(index);
         P::height(index) = 0;
         return [&index, height] { P::height(index) = height; };
       }},
      {"a spare counted that is not there", "spare nodes",
       [](RunIndex& index) -> std::function<void()> {
         ++P::spares(index);
         return [&index] { --P::spares(index); };
       }},
      {"a node counted that is not in the tree", "nodes counted",
       [](RunIndex& index) -> std::function<void()> {
         ++P::nodesInTree(index);
         return [&index] { --P::nodesInTree(index); };
       }},
      {"the highest leaf not the last", "lowest or highest leaf",
       [](RunIndex& index) -> std::function<void()> {
         RunIndex::Node* highest = P::highestLeaf(index);
         P::highestLeaf(index) = index.rootForTesting()->child(0)->child(0);
         return [&index, highest] { P::highestLeaf(index) = highest; };
       }},
  };
  for (const auto& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    const std::function<void()> undo = fault.plant(index_);
    const char* said = index_.brokenRule();
    ASSERT_NE(said, nullptr);
    EXPECT_NE(std::strstr(said, fault.rule), nullptr) << said;
    undo();
    ASSERT_EQ(index_.brokenRule(), nullptr);
  }
  // Emptied, the index still counting a node.
  while (!model_.empty()) {
    index_.erase(model_.begin()->second);
    model_.erase(model_.begin());
  }
  ASSERT_TRUE(agrees(rng));
  ++P::nodesInTree(index_);
  const char* said = index_.brokenRule();
  ASSERT_NE(said, nullptr);
  EXPECT_NE(std::strstr(said, "empty index"), nullptr) << said;
  --P::nodesInTree(index_);
}

// The extremes of the 32-bit range are priorities like any other.
TEST_F(RunIndexTest, HoldsTheExtremePriorities) {
  std::mt19937 rng(2);
  for (std::int32_t priority : {INT32_MAX, INT32_MIN, 0, INT32_MAX - 1, INT32_MIN + 1}) {
    insert(priority, 0);
    ASSERT_TRUE(agrees(rng));
  }
  RunIndex::Path path;
  EXPECT_EQ(index_.findAtOrAbove(INT32_MAX, path), model_[INT32_MAX]);
  EXPECT_EQ(index_.findAtOrAbove(INT32_MIN, path), model_[INT32_MIN]);
  EXPECT_EQ(index_.findAtOrAbove(1, path), model_[INT32_MAX - 1]);
}

struct PlantedFault {
  const char* name;
  const char* rule;  // a part of what the check must say
  // Plants the fault in a sound tree of 2,000 runs and returns what undoes it.
  std::function<std::function<void()>(RunIndex::Node* root, std::vector<QueueItem*>& runs)> plant;
};

TEST_F(RunIndexTest, NamesEveryPlantedFault) {
  fillInOrder(2000);
  std::mt19937 rng(1);
  ASSERT_TRUE(agrees(rng));
  std::vector<QueueItem*> runs;
  for (const auto& entry : model_) runs.push_back(entry.second);
  using Undo = std::function<void()>;
  const PlantedFault faults[] = {
      {"a run's entry changed priority", "another priority",
       [](RunIndex::Node*, std::vector<QueueItem*>& r) -> Undo {
         r[17]->priority += 1;
         return [&r] { r[17]->priority -= 1; };
       }},
      {"a run's flag cleared", "not flagged",
       [](RunIndex::Node*, std::vector<QueueItem*>& r) -> Undo {
         r[200]->runIndexed = false;
         return [&r] { r[200]->runIndexed = true; };
       }},
      {"two runs of a leaf swapped", "do not rise",
       [](RunIndex::Node* root, std::vector<QueueItem*>&) -> Undo {
         RunIndex::Node* leaf = root->child(1)->child(0);
         std::swap(leaf->priority[2], leaf->priority[3]);
         std::swap(leaf->link[2], leaf->link[3]);
         return [leaf] {
           std::swap(leaf->priority[2], leaf->priority[3]);
           std::swap(leaf->link[2], leaf->link[3]);
         };
       }},
      {"an inner key left high after its child's highest left", "highest priority under",
       [](RunIndex::Node* root, std::vector<QueueItem*>&) -> Undo {
         RunIndex::Node* inner = root->child(0);
         inner->priority[0] += 1;
         return [inner] { inner->priority[0] -= 1; };
       }},
      {"a leaf thinned below half", "less than half full",
       [](RunIndex::Node* root, std::vector<QueueItem*>&) -> Undo {
         RunIndex::Node* leaf = root->child(0)->child(1);
         const std::uint32_t count = leaf->count;
         leaf->count = RunIndex::kMinFill - 1;
         return [leaf, count] { leaf->count = count; };
       }},
      {"an unused slot left with a priority", "unused slot",
       [](RunIndex::Node* root, std::vector<QueueItem*>&) -> Undo {
         RunIndex::Node* leaf = root->child(0)->child(0);
         leaf->priority[RunIndex::kFanout - 1] = 5;
         return [leaf] { leaf->priority[RunIndex::kFanout - 1] = RunIndex::Node::kUnusedPriority; };
       }},
      {"an empty node in the tree", "no slot",
       [](RunIndex::Node* root, std::vector<QueueItem*>&) -> Undo {
         RunIndex::Node* inner = root->child(root->count - 1);
         const std::uint32_t count = inner->count;
         inner->count = 0;
         return [inner, count] { inner->count = count; };
       }},
      {"an inner root left with one child", "single child",
       [](RunIndex::Node* root, std::vector<QueueItem*>&) -> Undo {
         const std::uint32_t count = root->count;
         root->count = 1;
         return [root, count] { root->count = count; };
       }},
      {"a used slot of a leaf emptied", "links nowhere",
       [](RunIndex::Node* root, std::vector<QueueItem*>&) -> Undo {
         RunIndex::Node* leaf = root->child(0)->child(2);
         void* link = leaf->link[3];
         leaf->link[3] = nullptr;
         return [leaf, link] { leaf->link[3] = link; };
       }},
  };
  for (const PlantedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    ASSERT_EQ(index_.brokenRule(), nullptr);
    const Undo undo = fault.plant(index_.rootForTesting(), runs);
    const char* said = index_.brokenRule();
    ASSERT_NE(said, nullptr);
    EXPECT_NE(std::strstr(said, fault.rule), nullptr) << said;
    undo();
  }
  EXPECT_TRUE(agrees(rng));
}

}  // namespace
}  // namespace prioq
