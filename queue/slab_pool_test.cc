// The slab pool against a model of its owner: objects allocated and freed
// at random keep their contents through every compaction, every reference
// the owner keeps is redirected, the pool's check holds after each step,
// and the slabs never hold much more than their objects.

#include "queue/slab_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace prioq {
namespace {

// A node the size of the run index's leaves, which knows its owner's
// reference to it by number (`id`, which changes as others leave) and
// carries contents made from a number of its own.
struct Node {
  std::uint32_t id = 0;
  std::uint32_t serial = 0;
  std::uint32_t payload[63] = {};
};

class SlabPoolTest : public ::testing::Test {
 protected:
  using Pool = SlabPool<Node>;

  void allocate() {
    Node* node = pool_.allocate();
    ASSERT_NE(node, nullptr);
    node->id = static_cast<std::uint32_t>(live_.size());
    node->serial = serial_++;
    for (std::uint32_t& word : node->payload) word = node->serial * 7 + 1;
    live_.push_back(node);
  }

  // Frees the object at `index`, then compacts as an owner does.
  void free(std::size_t index) {
    pool_.free(live_[index]);
    live_[index] = live_.back();
    live_.pop_back();
    if (index < live_.size()) live_[index]->id = static_cast<std::uint32_t>(index);
    while (pool_.compactionDue()) {
      pool_.compact([this](Node* from, Node* to) {
        ASSERT_EQ(live_[from->id], from);
        live_[to->id] = to;
        ++moves_;
      });
    }
  }

  ::testing::AssertionResult agrees() const {
    if (const char* broken = pool_.brokenRule()) return ::testing::AssertionFailure() << broken;
    if (pool_.objects() != live_.size()) {
      return ::testing::AssertionFailure()
             << pool_.objects() << " objects, " << live_.size() << " in the model";
    }
    for (std::size_t i = 0; i < live_.size(); ++i) {
      for (std::uint32_t word : live_[i]->payload) {
        if (word != live_[i]->serial * 7 + 1 || live_[i]->id != i) {
          return ::testing::AssertionFailure() << "object " << i << " lost its contents";
        }
      }
    }
    // The memory rule: at most a third more slots than objects, or two
    // slabs more, whichever is larger.
    const std::uint32_t objects = pool_.objects();
    const std::uint32_t most = std::max(objects + Pool::kFreeSlotsKept, objects * 4 / 3 + 1);
    if (pool_.slots() > most) {
      return ::testing::AssertionFailure() << pool_.slots() << " slots for " << objects;
    }
    return ::testing::AssertionSuccess();
  }

  Pool pool_;
  std::vector<Node*> live_;
  std::size_t moves_ = 0;
  std::uint32_t serial_ = 0;
};

// Growth to thousands, removals at random down to a few and back up, then
// empty: the owner's references follow every move, and an empty pool holds
// no slab.
TEST_F(SlabPoolTest, CompactsAsObjectsLeaveAndKeepsEveryReference) {
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    allocate();
    if (i % 101 == 0) {
      ASSERT_TRUE(agrees()) << i;
    }
  }
  ASSERT_TRUE(agrees());
  EXPECT_EQ(moves_, 0u);
  for (const std::size_t target : {std::size_t{40}, std::size_t{2500}, std::size_t{0}}) {
    while (live_.size() != target) {
      if (live_.size() > target) {
        free(std::uniform_int_distribution<std::size_t>(0, live_.size() - 1)(rng));
      } else {
        allocate();
      }
      if (live_.size() % 37 == 0) {
        ASSERT_TRUE(agrees()) << live_.size() << " objects";
      }
    }
    ASSERT_TRUE(agrees()) << target;
  }
  EXPECT_GT(moves_, 1000u);  // removals at random leave every slab thin
  EXPECT_EQ(pool_.slabs(), 0u);
  EXPECT_EQ(pool_.bytesAllocated(), 0u);
}

// Objects freed in the order they came empty their slabs one after the
// other: the slabs go back as they empty, and nothing needs to move.
TEST_F(SlabPoolTest, SlabsEmptiedInOrderGoBackWithoutMoves) {
  for (int i = 0; i < 1000; ++i) allocate();
  const std::uint32_t slabs = pool_.slabs();
  EXPECT_LT(slabs, 1000u / Pool::kMostPerSlab + 6);
  std::vector<Node*> inOrder = live_;
  for (Node* node : inOrder) {
    free(node->id);
    ASSERT_EQ(moves_, 0u);
  }
  ASSERT_TRUE(agrees());
  EXPECT_EQ(pool_.slabs(), 0u);
}

// The check names the faults an owner or the pool itself could make.
TEST_F(SlabPoolTest, NamesPlantedFaults) {
  for (int i = 0; i < 200; ++i) allocate();
  ASSERT_TRUE(agrees());
  // A used slot's slab address sits right before its object.
  void** owner =
      reinterpret_cast<void**>(reinterpret_cast<unsigned char*>(live_[7]) - sizeof(void*));
  void* const saved = *owner;
  *owner = nullptr;
  const char* broken = pool_.brokenRule();
  ASSERT_NE(broken, nullptr);
  EXPECT_NE(std::string(broken).find("count of objects"), std::string::npos) << broken;
  *owner = saved;
  *owner = reinterpret_cast<unsigned char*>(saved) + 1;
  broken = pool_.brokenRule();
  ASSERT_NE(broken, nullptr);
  EXPECT_NE(std::string(broken).find("another slab"), std::string::npos) << broken;
  *owner = saved;
  ASSERT_TRUE(agrees());
}

}  // namespace
}  // namespace prioq
