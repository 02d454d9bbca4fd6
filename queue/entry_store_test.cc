// The entry storage on its own: slots taken and freed at random against a
// plain model of which places hold what, the owner's moves followed, the
// structural check after every change; the order in which free slots are
// reused; growth and what shrinking gives back, by the bounds entry_store.h
// states; the scans by tags; and a planted fault for each rule of the
// check. (A growth that fails is the allocation tests' part: they make the
// library's malloc fail.)

#include "queue/entry_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "queue/index_policy.h"

namespace prioq {

// Reaches inside to plant faults and to make growth fail.
struct EntryStoreProbe {
  static std::uint32_t& used(EntryStore& store) { return store.used_; }
  static std::uint32_t& usedSlots(EntryStore& store, std::uint32_t block) {
    return store.info_[block].usedSlots;
  }
  static EntryId& freeTop(EntryStore& store, std::uint32_t block) {
    return store.info_[block].freeTop;
  }
  static std::uint32_t& nonFull(EntryStore& store) { return store.nonFull_; }
  static std::uint32_t blocks(const EntryStore& store) { return store.blockCount_; }
  static void markTopScannedFrom(EntryStore& store, std::uint32_t slot) {
    store.topScanBlock_ = store.blockCount_ - 1;
    store.topScanSlot_ = slot;
  }
};

namespace {

using Probe = EntryStoreProbe;
constexpr std::uint32_t kBlock = EntryStore::kBlockSlots;

// The store, and beside it what each used place holds: every entry carries
// its own serial number in `value`, so a move that lost or mixed up an
// entry shows.
class Fixture {
 public:
  ~Fixture() { freeReleased(); }

  EntryId add(std::uint32_t key = 0) {
    const EntryId id = store.allocate(key, ++serial_);
    EXPECT_NE(id, kNoEntry);
    const QueueItem fresh;
    EXPECT_EQ(store[id].next, fresh.next);
    EXPECT_EQ(store[id].keyLink, fresh.keyLink);
    EXPECT_FALSE(store[id].marked);
    EXPECT_EQ(store[id].value, serial_);
    EXPECT_TRUE(held_.emplace(id, serial_).second) << "place " << id << " handed out twice";
    bySerial_[serial_] = id;
    freeReleased();
    return id;
  }
  // The place of the entry added first of those still held.
  EntryId oldest() const { return bySerial_.begin()->second; }
  // A removal as the queue makes it: the slot freed, then the moves it
  // allows.
  void remove(EntryId id, unsigned moves = IndexPolicy::kMovesPerRemoval) {
    bySerial_.erase(held_.at(id));
    held_.erase(id);
    store.release(id);
    const auto relocated = [this](EntryId from, EntryId to) noexcept {
      const auto it = held_.find(from);
      ASSERT_NE(it, held_.end()) << "moved a free slot";
      EXPECT_FALSE(held_.count(to)) << "moved onto a used slot";
      held_.emplace(to, it->second);
      bySerial_[it->second] = to;
      held_.erase(it);
      ++moved_;
    };
    store.giveBackTop(moves, relocated);
    store.shrinkFirstBlock(relocated);
    freeReleased();
  }
  EntryId any(std::mt19937& rng) {
    auto it = held_.begin();
    std::advance(it, static_cast<long>(rng() % held_.size()));
    return it->first;
  }
  ::testing::AssertionResult sound() {
    if (const char* broken = store.brokenRule()) {
      return ::testing::AssertionFailure() << broken;
    }
    if (store.used() != held_.size()) {
      return ::testing::AssertionFailure() << "used " << store.used() << ", held " << held_.size();
    }
    for (const auto& [id, serial] : held_) {
      if (!store.isUsed(id) || store[id].value != serial) {
        return ::testing::AssertionFailure() << "place " << id << " lost its entry";
      }
    }
    return ::testing::AssertionSuccess();
  }
  std::size_t held() const { return held_.size(); }
  std::size_t moved() const { return moved_; }

  EntryStore store;

 private:
  void freeReleased() {
    void* blocks[EntryStore::kMostReleased];
    store.takeReleased(blocks);
    for (void* block : blocks) std::free(block);
  }

  std::map<EntryId, std::uint32_t> held_;
  std::map<std::uint32_t, EntryId> bySerial_;
  std::uint32_t serial_ = 0;
  std::size_t moved_ = 0;
};

// The slots a store of `used` entries may keep once its removals have made
// their moves: twice its entries and two blocks in several blocks; a first
// block alone at most four times its entries, or its least size.
std::uint64_t MostSlotsFor(std::uint64_t used, std::uint32_t blocks) {
  if (blocks > 1) return 2 * used + 2 * kBlock + 1;
  return std::max<std::uint64_t>(EntryStore::kFewestSlots, 4 * used);
}

// Swings between a few entries and several blocks' worth, removing from
// anywhere: the store agrees with the model after every change, moves
// entries only when it would give storage back, and keeps to its bound.
TEST(EntryStoreTest, AgreesWithAModelAndKeepsToItsBoundThroughSwings) {
  std::mt19937 rng(7);
  Fixture f;
  for (const std::size_t target : {3000u, 10u, 5000u, 0u, 40u, 2500u, 1u}) {
    while (f.held() != target) {
      if (f.held() < target && (f.held() == 0 || rng() % 4 != 0)) {
        f.add();
      } else if (f.held() > target && (rng() % 4 != 0 || f.held() == 0)) {
        f.remove(f.any(rng));
      } else if (f.held() > 0) {
        f.remove(f.any(rng));
        f.add();
      }
      ASSERT_TRUE(f.sound()) << "at " << f.held() << " on the way to " << target;
      if (f.held() < target) continue;  // growing: the bound is for removals
      ASSERT_LE(f.store.capacity(), MostSlotsFor(f.held(), Probe::blocks(f.store)))
          << "at " << f.held() << " on the way to " << target;
    }
  }
  EXPECT_GT(f.moved(), 0u);
}

// A steady queue frees and takes one slot at a time: the slot it just freed,
// wherever it is, and the storage neither grows nor shrinks.
TEST(EntryStoreTest, TheSlotJustFreedIsTheNextTaken) {
  std::mt19937 rng(3);
  Fixture f;
  for (int i = 0; i < 2500; ++i) f.add();
  const std::uint64_t capacity = f.store.capacity();
  for (int step = 0; step < 5000; ++step) {
    const EntryId gone = f.any(rng);
    f.remove(gone);
    ASSERT_EQ(f.add(), gone) << "step " << step;
  }
  EXPECT_EQ(f.store.capacity(), capacity);
  ASSERT_TRUE(f.sound());
}

// The first block doubles from its least size to a whole block, then whole
// blocks follow, each growth only when every slot is used; emptied, the
// store keeps a first block of its least size and a small table.
TEST(EntryStoreTest, GrowsOnlyWhenFullAndKeepsOneSmallBlockOnceEmptied) {
  Fixture f;
  EXPECT_EQ(f.store.capacity(), 0u);
  EXPECT_EQ(f.store.bytesAllocated(), 0u);
  std::vector<EntryId> ids;
  std::vector<std::uint64_t> capacities;
  for (std::uint32_t i = 0; i < 3 * kBlock; ++i) {
    const std::uint64_t before = f.store.capacity();
    ids.push_back(f.add());
    if (f.store.capacity() != before) {
      EXPECT_EQ(before, i) << "grew with a slot free";
      capacities.push_back(f.store.capacity());
    }
  }
  std::vector<std::uint64_t> expected;
  for (std::uint64_t slots = EntryStore::kFewestSlots; slots <= kBlock; slots *= 2) {
    expected.push_back(slots);
  }
  expected.push_back(2 * kBlock);
  expected.push_back(3 * kBlock);
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(ids.front(), 0u);  // the lowest first, in a new block
  EXPECT_EQ(ids[1], 1u);
  while (f.held() != 0) f.remove(f.oldest());
  ASSERT_TRUE(f.sound());
  EXPECT_EQ(f.store.capacity(), EntryStore::kFewestSlots);
  EXPECT_LE(f.store.bytesAllocated(), EntryStore::kFewestSlots * sizeof(QueueItem) + 1024);
}

// A few long-lived entries in the highest places: the removals of all the
// others move them down, and the store comes back to its least size.
TEST(EntryStoreTest, AFewLongLivedEntriesKeepNoBlockAlive) {
  Fixture f;
  for (std::uint32_t i = 0; i < 8 * kBlock; ++i) f.add();
  while (f.held() > 3) f.remove(f.oldest());  // the last three added stay
  ASSERT_TRUE(f.sound());
  EXPECT_EQ(f.held(), 3u);
  EXPECT_LE(f.store.capacity(), MostSlotsFor(3, 1));
  EXPECT_EQ(Probe::blocks(f.store), 1u);
}

// A scan by tags finds, in every block, each used slot that carries the
// word, whatever moved where: a few keys shared by many entries, so that
// tags match often, a key no entry carries, and values each entry's own.
TEST(EntryStoreTest, ATagScanVisitsEveryUsedSlotWithTheWord) {
  Fixture f;
  std::mt19937 rng(5);
  const auto scanned = [&f](EntryStore::TagWord which, std::uint32_t word) {
    std::set<EntryId> found;
    f.store.forEachTagged(which, EntryStore::tagOf(word), [&](EntryId id, const QueueItem& entry) {
      EXPECT_TRUE(f.store.isUsed(id)) << id;
      const std::uint32_t carried = which == EntryStore::kKeyTag ? entry.key : entry.value;
      if (carried == word) {
        EXPECT_TRUE(found.insert(id).second) << "visited twice: " << id;
      }
    });
    return found;
  };
  const auto carrying = [&f](EntryStore::TagWord which, std::uint32_t word) {
    std::set<EntryId> found;
    for (std::uint32_t block = 0; block < f.store.blockCount(); ++block) {
      f.store.forEachUsedIn(block, [&](EntryId id, const QueueItem& entry) {
        if ((which == EntryStore::kKeyTag ? entry.key : entry.value) == word) found.insert(id);
      });
    }
    return found;
  };
  for (std::uint32_t i = 0; i < 6 * kBlock; ++i) f.add(static_cast<std::uint32_t>(rng() % 7));
  for (int round = 0; round < 3; ++round) {
    // Removals at random, with the moves they allow, then a few pushes.
    for (std::uint32_t i = 0; i < 2 * kBlock && f.held() > 1; ++i) {
      f.remove(f.any(rng));
    }
    for (std::uint32_t i = 0; i < kBlock / 2; ++i) f.add(static_cast<std::uint32_t>(rng() % 7));
    ASSERT_TRUE(f.sound());
    ASSERT_GT(f.store.blockCount(), 1u);
    for (std::uint32_t key = 0; key < 8; ++key) {
      EXPECT_EQ(scanned(EntryStore::kKeyTag, key), carrying(EntryStore::kKeyTag, key))
          << "round " << round << ", key " << key;
    }
    // Every entry carries its own value, so each scan by value finds one.
    const std::uint32_t value = f.store[f.oldest()].value;
    EXPECT_EQ(scanned(EntryStore::kValueTag, value), carrying(EntryStore::kValueTag, value));
    EXPECT_EQ(scanned(EntryStore::kValueTag, value).size(), 1u);
  }
}

// The check itself: each way the counts, the free slots, the list of
// blocks with room and where the moves out of the top block left off can
// disagree is caught.
TEST(EntryStoreCheckTest, CatchesEachBrokenRule) {
  const struct {
    const char* name;
    void (*plant)(Fixture&);
  } kFaults[] = {
      {"a used count off by one", [](Fixture& f) { ++Probe::used(f.store); }},
      {"a block's count off by one", [](Fixture& f) { --Probe::usedSlots(f.store, 1); }},
      {"a free slot lost", [](Fixture& f) { Probe::freeTop(f.store, 1) = kNoEntry; }},
      {"a used slot on the free list", [](Fixture& f) { Probe::freeTop(f.store, 1) = 0; }},
      {"a block with room left out of their list",
       [](Fixture& f) { Probe::nonFull(f.store) = UINT32_MAX; }},
      {"the moves out of the top block marked as done below a used slot",
       [](Fixture& f) { Probe::markTopScannedFrom(f.store, 5); }},
      {"a key changed behind its tag", [](Fixture& f) { f.store[kBlock + 3].key += 1; }},
  };
  for (const auto& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    Fixture f;
    for (std::uint32_t i = 0; i < kBlock + 10; ++i) f.add();
    ASSERT_TRUE(f.sound());
    ASSERT_EQ(Probe::blocks(f.store), 2u);
    fault.plant(f);
    EXPECT_NE(f.store.brokenRule(), nullptr);
    // Undo nothing: the fixture's destructor only frees.
  }
}

}  // namespace
}  // namespace prioq
