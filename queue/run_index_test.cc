// The run index on its own: nodes inserted at every kind of place, replaced
// and erased at random, the tree checked after every change (its links, its
// ends and its balance) and its order and searches compared with a std::map
// of the same priorities.

#include "queue/run_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace prioq {
namespace {

class RunIndexTest : public ::testing::Test {
 protected:
  QueueItem* node(std::int32_t priority) {
    items_.push_back(std::make_unique<QueueItem>());
    items_.back()->priority = priority;
    return items_.back().get();
  }

  // Adds a node of `priority`, not indexed yet, the way the queue would:
  // above the highest, below the lowest, right below a node, or at the
  // place a search found.
  void insert(std::int32_t priority, std::uint32_t how) {
    QueueItem* item = node(priority);
    if (model_.empty() || priority > model_.rbegin()->first) {
      index_.insertAt(item, index_.aboveHighest());
    } else if (priority < model_.begin()->first) {
      index_.insertLowest(item);
    } else {
      // Between two nodes: the one above and the one right below it.
      const auto above = model_.upper_bound(priority);
      if (how % 2 == 0) {
        index_.insertBelow(above->second, item);
      } else {
        RunIndex::Place place;
        ASSERT_EQ(index_.findAtOrAbove(priority, place), above->second);
        index_.insertAt(item, place);
      }
    }
    model_[priority] = item;
  }

  // The tree is sound, holds the model's nodes in order, and every search
  // finds the model's answer.
  ::testing::AssertionResult agrees(std::mt19937& rng) {
    if (!index_.isWellFormed()) return ::testing::AssertionFailure() << "not well formed";
    const QueueItem* walked = index_.lowest();
    for (const auto& [priority, item] : model_) {
      if (walked != item) return ::testing::AssertionFailure() << "order differs at " << priority;
      if (!item->runIndexed) return ::testing::AssertionFailure() << "node not flagged";
      walked = RunIndex::following(walked);
    }
    if (walked != nullptr) return ::testing::AssertionFailure() << "more nodes than the model";
    if (index_.highest() != (model_.empty() ? nullptr : model_.rbegin()->second)) {
      return ::testing::AssertionFailure() << "highest node";
    }
    if (model_.empty()) return ::testing::AssertionSuccess();
    for (int i = 0; i < 4; ++i) {
      const std::int32_t at = Priority(rng);
      if (at > model_.rbegin()->first) continue;  // no node at or above it
      RunIndex::Place place;
      if (index_.findAtOrAbove(at, place) != model_.lower_bound(at)->second) {
        return ::testing::AssertionFailure() << "search for " << at;
      }
    }
    return ::testing::AssertionSuccess();
  }

  static std::int32_t Priority(std::mt19937& rng) {
    return static_cast<std::int32_t>(rng() % 2001) - 1000;
  }

  std::vector<std::unique_ptr<QueueItem>> items_;
  std::map<std::int32_t, QueueItem*> model_;
  RunIndex index_;
};

TEST_F(RunIndexTest, StaysSoundAndOrderedThroughInsertsReplacementsAndErasures) {
  std::mt19937 rng(9);
  for (int step = 0; step < 20000; ++step) {
    // Grow to a few hundred nodes, shrink, and so on.
    const bool growing = (step / 2500) % 2 == 0;
    const std::uint32_t pick = static_cast<std::uint32_t>(rng() % 100);
    if (model_.empty() || pick < (growing ? 60u : 30u)) {
      const std::int32_t priority = Priority(rng);
      if (model_.count(priority) == 0) insert(priority, static_cast<std::uint32_t>(rng()));
    } else if (pick < 75) {
      auto at = std::next(model_.begin(), static_cast<long>(rng() % model_.size()));
      QueueItem* item = node(at->first);
      index_.replace(at->second, item);
      EXPECT_FALSE(at->second->runIndexed);
      at->second = item;
    } else {
      // Erase the lowest, the highest or any node.
      const std::uint32_t where = static_cast<std::uint32_t>(rng() % 3);
      auto at = where == 0   ? model_.begin()
                : where == 1 ? std::prev(model_.end())
                             : std::next(model_.begin(), static_cast<long>(rng() % model_.size()));
      index_.erase(at->second);
      EXPECT_FALSE(at->second->runIndexed);
      model_.erase(at);
    }
    ASSERT_TRUE(agrees(rng)) << "step " << step;
  }
  index_.clear();
  EXPECT_EQ(index_.lowest(), nullptr);
  for (const auto& entry : model_) EXPECT_FALSE(entry.second->runIndexed);
}

// The shapes that rebalance the most: nodes arriving in rising, falling and
// alternating order, then leaving from either end.
TEST_F(RunIndexTest, StaysSoundWhenNodesArriveAndLeaveInOrder) {
  std::mt19937 rng(4);
  for (std::int32_t i = 0; i < 300; ++i) {
    insert(i, 1);
    ASSERT_TRUE(agrees(rng)) << "rising " << i;
  }
  for (std::int32_t i = -1; i > -300; --i) {
    insert(i, 0);
    ASSERT_TRUE(agrees(rng)) << "falling " << i;
  }
  for (std::int32_t i = 0; i < 300; ++i) {
    insert(1000 + (i % 2 == 0 ? i : 600 - i), 0);
    ASSERT_TRUE(agrees(rng)) << "alternating " << i;
  }
  while (!model_.empty()) {
    auto at = model_.size() % 2 == 0 ? model_.begin() : std::prev(model_.end());
    index_.erase(at->second);
    model_.erase(at);
    ASSERT_TRUE(agrees(rng)) << model_.size() << " left";
  }
}

}  // namespace
}  // namespace prioq
