// The run index on its own: runs inserted at every kind of place, replaced
// and erased at random, the tree checked after every change (every rule,
// its ends, its node count) and its order and searches compared with a
// std::map of the same priorities and runs; the heap blocks its nodes take,
// counted at the allocator, against what it says it holds; every
// allocation an insertion makes failing in turn, which must leave the index
// as it was; and faults planted in a sound tree, each of which the check
// must name.

#include "queue/run_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include "support/elf_import_slots.h"
#endif

namespace prioq {

// Reaches the index's own fields to plant faults (a friend of RunIndex).
struct RunIndexProbe {
  static unsigned& height(RunIndex& index) { return index.height_; }
  static std::uint32_t& spareInners(RunIndex& index) { return index.spareInners_; }
  static std::uint32_t& leavesInTree(RunIndex& index) { return index.leavesInTree_; }
  static std::uint32_t& innersInTree(RunIndex& index) { return index.innersInTree_; }
  static RunIndex::Leaf*& highestLeaf(RunIndex& index) { return index.highestLeaf_; }
  static RunIndex::Leaf*& spareLeaf(RunIndex& index) { return index.spareLeaf_; }
  static RunIndex::Inner*& spareInner(RunIndex& index) { return index.spareInner_; }
  static SlabPool<RunIndex::Leaf>& leaves(RunIndex& index) { return index.leaves_; }
};

namespace {

// The blocks the index allocates, seen at the allocator: this program's
// calls of malloc and free (the index's code is linked into it) are
// redirected through their import slots to counting versions, which can
// also make malloc fail, as at exhaustion. Where the calls go through no
// slot (another platform, a sanitizer linked into the program), the heap
// is not watched and the tests that need it say so.
class HeapWatch {
 public:
  static bool available() { return installed(); }

  // While alive, the next `successes` allocations succeed and every one
  // after them fails.
  class Failure {
   public:
    explicit Failure(int successes) { state().successesLeft = successes; }
    ~Failure() { state().successesLeft = -1; }
    Failure(const Failure&) = delete;
    Failure& operator=(const Failure&) = delete;
  };

  // Blocks allocated since the watch began and not freed yet, and their
  // bytes; allocations refused.
  static std::size_t liveBlocks() { return state().live.size(); }
  static std::size_t liveBytes() {
    std::size_t bytes = 0;
    for (const auto& block : state().live) bytes += block.second;
    return bytes;
  }
  static std::size_t refused() { return state().refused; }
  static void restart() {
    state().live.clear();
    state().refused = 0;
  }

 private:
  struct State {
    int successesLeft = -1;  // -1: no failure armed
    std::size_t refused = 0;
    bool inside = false;  // the map's own allocations are not counted
    std::map<void*, std::size_t> live;
  };
  static State& state() {
    thread_local State state;
    return state;
  }

#if defined(__linux__)
  using Malloc = void* (*)(std::size_t);
  using Free = void (*)(void*);
  static Malloc& realMalloc() {
    static Malloc real = nullptr;
    return real;
  }
  static Free& realFree() {
    static Free real = nullptr;
    return real;
  }

  static void* countingMalloc(std::size_t bytes) {
    State& s = state();
    if (s.successesLeft == 0) {
      ++s.refused;
      return nullptr;
    }
    if (s.successesLeft > 0) --s.successesLeft;
    void* block = realMalloc()(bytes);
    if (block != nullptr && !s.inside) {
      s.inside = true;
      s.live[block] = bytes;
      s.inside = false;
    }
    return block;
  }

  static void countingFree(void* block) {
    State& s = state();
    if (block != nullptr && !s.inside) {
      s.inside = true;
      s.live.erase(block);
      s.inside = false;
    }
    realFree()(block);
  }

  // The program's slots may be read-only by now; they stay writable after,
  // as a lazily bound program needs them.
  static void redirect(void** slot, void* replacement) {
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(slot) & ~(pageSize - 1);
    mprotect(reinterpret_cast<void*>(page), pageSize, PROT_READ | PROT_WRITE);
    *slot = replacement;
  }

  static bool install() {
    std::vector<void**> mallocSlots;
    std::vector<void**> freeSlots;
    testing::ForEachImportSlot(reinterpret_cast<const void*>(&countingMalloc),
                               [&](const char* name, void** slot) {
                                 if (std::strcmp(name, "malloc") == 0) mallocSlots.push_back(slot);
                                 if (std::strcmp(name, "free") == 0) freeSlots.push_back(slot);
                               });
    // The functions the slots would have led to, whether or not they are
    // bound yet: a slot bound lazily holds a stub that would rebind it.
    realMalloc() = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    realFree() = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
    if (mallocSlots.empty() || freeSlots.empty() || realMalloc() == nullptr ||
        realFree() == nullptr) {
      return false;
    }
    for (void** slot : mallocSlots) redirect(slot, reinterpret_cast<void*>(&countingMalloc));
    for (void** slot : freeSlots) redirect(slot, reinterpret_cast<void*>(&countingFree));
    return true;
  }
#else
  static bool install() {
    return false;
  }
#endif

  static bool installed() {
    static const bool done = install();
    return done;
  }
};

class RunIndexTest : public ::testing::Test {
 protected:
  RunIndexTest() {
    HeapWatch::available();  // watching from the first allocation on
    HeapWatch::restart();
  }
  ~RunIndexTest() override { index_.clear(); }

  // A run the index has not seen: runs are words it never reads, so each is
  // told apart only by its value.
  RunIndex::Run newRun() { return nextRun_++; }

  // Adds a run for `priority`, not indexed yet, the way the queue does: at
  // the place a search found, or (`how` odd) by a search of its own.
  void insert(std::int32_t priority, std::uint32_t how) {
    const RunIndex::Run run = newRun();
    if (how % 2 == 0 && !model_.empty() && priority <= model_.rbegin()->first) {
      RunIndex::Path path;
      ASSERT_EQ(index_.findAtOrAbove(priority, path), model_.lower_bound(priority)->second);
      ASSERT_NE(index_.foundPriority(path), priority);
      ASSERT_TRUE(index_.insertAt(priority, run, path));
    } else {
      ASSERT_TRUE(index_.insert(priority, run));
    }
    model_[priority] = run;
  }
  // The same for a priority above every run or below every run, at that
  // end without a search, as the list's walks that widen its range do.
  void insertAtAnEnd(std::int32_t priority) {
    const RunIndex::Run run = newRun();
    const bool above = model_.empty() || priority > model_.rbegin()->first;
    ASSERT_TRUE(above || priority < model_.begin()->first) << priority << " is inside";
    ASSERT_TRUE(above ? index_.insertHighest(priority, run) : index_.insertLowest(priority, run));
    model_[priority] = run;
  }

  // Adds `count` runs above every run (`above`) or below every one, in one
  // batch in the order a walk meets them, starting one step beyond the
  // index's end; returns how many went in, which the model takes. With
  // `successes` of 0 or more, the index's allocations fail after that many.
  unsigned insertBatchAtAnEnd(bool above, unsigned count, int successes = -1) {
    std::vector<std::int32_t> priorities(count);
    std::vector<RunIndex::Run> runs(count);
    std::int32_t next = model_.empty() ? 0 : above ? model_.rbegin()->first : model_.begin()->first;
    for (unsigned i = 0; i < count; ++i) {
      next = above ? next + 1 : next - 1;
      priorities[i] = next;
      runs[i] = newRun();
    }
    unsigned inserted;
    {
      HeapWatch::Failure failure(successes);  // -1 arms none
      inserted = above ? index_.insertAboveAll(priorities.data(), runs.data(), count)
                       : index_.insertBelowAll(priorities.data(), runs.data(), count);
    }
    for (unsigned i = 0; i < inserted; ++i) model_[priorities[i]] = runs[i];
    return inserted;
  }

  // The heap holds exactly the blocks the index counts as its own, spares
  // included, and their bytes.
  ::testing::AssertionResult heapAgrees() const {
    if (!HeapWatch::available()) return ::testing::AssertionSuccess();
    if (HeapWatch::liveBlocks() != index_.blocksAllocated() ||
        HeapWatch::liveBytes() != index_.bytesAllocated()) {
      return ::testing::AssertionFailure()
             << "the heap holds " << HeapWatch::liveBlocks() << " blocks of "
             << HeapWatch::liveBytes() << " bytes, the index counts " << index_.blocksAllocated()
             << " blocks of " << index_.bytesAllocated() << " bytes";
    }
    return ::testing::AssertionSuccess();
  }

  // The tree keeps every rule, holds the model's runs in order, and every
  // search finds the model's answer; it has at most one node (spares
  // included) for every four runs, give or take the spares of a small tree,
  // and those nodes are the heap blocks it holds.
  ::testing::AssertionResult agrees(std::mt19937& rng) {
    if (const char* broken = index_.brokenRule()) return ::testing::AssertionFailure() << broken;
    RunIndex::InOrder walk(index_);
    for (const auto& [priority, run] : model_) {
      if (walk.current() != run || walk.priority() != priority) {
        return ::testing::AssertionFailure() << "order differs at " << priority;
      }
      walk.next();
    }
    if (walk.current() != RunIndex::kNoRun)
      return ::testing::AssertionFailure() << "more runs than the model";
    if (index_.empty() != model_.empty()) return ::testing::AssertionFailure() << "empty";
    if (index_.nodesAllocated() > model_.size() / 4 + 4) {
      return ::testing::AssertionFailure()
             << index_.nodesAllocated() << " nodes for " << model_.size() << " runs";
    }
    if (::testing::AssertionResult heap = heapAgrees(); !heap) return heap;
    if (model_.empty()) {
      if (index_.lowest() != RunIndex::kNoRun || index_.highest() != RunIndex::kNoRun ||
          index_.runBelowHighest(1) != RunIndex::kNoRun) {
        return ::testing::AssertionFailure() << "the ends of an empty index";
      }
      return ::testing::AssertionSuccess();
    }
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

  std::map<std::int32_t, RunIndex::Run> model_;
  RunIndex::Run nextRun_ = 0;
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
      // The queue replaces a run through a search's path or by its
      // priority alone; it gets the run replaced back.
      auto at = std::next(model_.begin(), static_cast<long>(rng() % model_.size()));
      const RunIndex::Run run = newRun();
      if (pick % 2 == 0) {
        RunIndex::Path path;
        ASSERT_EQ(index_.findAtOrAbove(at->first, path), at->second);
        ASSERT_EQ(index_.replaceAt(path, run), at->second);
      } else {
        ASSERT_EQ(index_.replace(at->first, run), at->second);
      }
      at->second = run;
    } else {
      // Erase the lowest, the highest (as Pop does) or any run.
      const std::uint32_t where = static_cast<std::uint32_t>(rng() % 3);
      auto at = where == 0   ? model_.begin()
                : where == 1 ? std::prev(model_.end())
                             : std::next(model_.begin(), static_cast<long>(rng() % model_.size()));
      if (where == 1 && pick % 2 == 0) {
        ASSERT_EQ(index_.eraseHighest(), at->second);
      } else {
        index_.erase(at->first);
      }
      model_.erase(at);
    }
    ASSERT_TRUE(agrees(rng)) << "step " << step;
  }
}

// What a push and a pop prefetch: the run below the one a search found in
// its leaf, and the runs below the highest in the highest leaf; kNoRun where
// the leaf has none.
TEST_F(RunIndexTest, TellsTheRunsBelowTheFoundAndTheHighest) {
  std::mt19937 rng(3);
  EXPECT_EQ(index_.runBelowHighest(1), RunIndex::kNoRun);
  insert(10, 1);
  EXPECT_EQ(index_.runBelowHighest(1), RunIndex::kNoRun);
  insert(20, 1);
  EXPECT_EQ(index_.runBelowHighest(1), model_[10]);
  EXPECT_EQ(index_.runBelowHighest(2), RunIndex::kNoRun);
  for (std::int32_t i = 0; i < 3000; ++i) {
    const std::int32_t priority = Priority(rng) * 4 + 2;
    if (model_.count(priority) == 0) insert(priority, static_cast<std::uint32_t>(i));
  }
  ASSERT_TRUE(agrees(rng));
  ASSERT_GE(index_.height(), 3u);
  const auto top = std::prev(model_.end());
  EXPECT_EQ(index_.runBelowHighest(1), std::prev(top)->second);
  EXPECT_EQ(index_.runBelowHighest(2), std::prev(top, 2)->second);
  for (const auto& [priority, run] : model_) {
    RunIndex::Path path;
    ASSERT_EQ(index_.findAtOrAbove(priority, path), run);
    const RunIndex::Run below = index_.runBelowFound(path);
    const unsigned slot = path.slot[index_.height() - 1];
    if (slot == 0) {
      EXPECT_EQ(below, RunIndex::kNoRun) << priority;
    } else {
      EXPECT_EQ(below, std::prev(model_.find(priority))->second) << priority;
    }
  }
}

// The shapes that split and merge the most at the edges: runs arriving in
// rising, falling and alternating order, by a search or at an end without
// one, then leaving from either end.
TEST_F(RunIndexTest, KeepsEveryRuleWhenRunsArriveAndLeaveInOrder) {
  std::mt19937 rng(4);
  for (std::int32_t i = 0; i < 600; ++i) {
    i % 3 == 0 ? insertAtAnEnd(i) : insert(i, 1);
    ASSERT_TRUE(agrees(rng)) << "rising " << i;
  }
  for (std::int32_t i = -1; i > -600; --i) {
    i % 3 == 0 ? insertAtAnEnd(i) : insert(i, 0);
    ASSERT_TRUE(agrees(rng)) << "falling " << i;
  }
  for (std::int32_t i = 0; i < 600; ++i) {
    insert(1000 + (i % 2 == 0 ? i : 1200 - i), 0);
    ASSERT_TRUE(agrees(rng)) << "alternating " << i;
  }
  while (!model_.empty()) {
    auto at = model_.size() % 3 == 0 ? model_.begin() : std::prev(model_.end());
    if (model_.size() % 3 == 1) {
      ASSERT_EQ(index_.eraseHighest(), at->second);  // as Pop takes the head's run
    } else {
      index_.erase(at->first);
    }
    model_.erase(at);
    ASSERT_TRUE(agrees(rng)) << model_.size() << " left";
  }
  EXPECT_TRUE(index_.empty());
}

// Runs added at either end without a search, as the list's walks that
// widen its range add them, into a tree tall enough that a full leaf at
// either end passes runs to its neighbour before it splits.
TEST_F(RunIndexTest, RunsAddedAtEitherEndWithoutASearchKeepEveryRule) {
  std::mt19937 rng(12);
  for (std::int32_t i = 0; i < 40000; ++i) {
    insertAtAnEnd(i % 2 == 0 ? i : -i);  // above every run, then below every run
    if (i % 2000 == 0) {
      ASSERT_TRUE(agrees(rng)) << i << " runs";
    }
  }
  ASSERT_GE(index_.height(), RunIndex::kShiftFromHeight);
  ASSERT_TRUE(agrees(rng));
}

// Batches of runs at either end, as the list's walks add them, of every
// size up to a leaf's, those too few for a leaf of their own among them:
// every rule holds after each, and the leaves a long walk fills are full,
// not halves of splits.
TEST_F(RunIndexTest, BatchesAddedAtEitherEndKeepEveryRuleAndFillTheirLeaves) {
  std::mt19937 rng(14);
  for (int batch = 0; batch < 3000; ++batch) {
    const bool above = rng() % 2 == 0;
    const unsigned count = 1 + static_cast<unsigned>(rng() % RunIndex::kFanout);
    ASSERT_EQ(insertBatchAtAnEnd(above, count), count);
    if (batch % 100 == 0) {
      ASSERT_TRUE(agrees(rng)) << batch << " batches";
    }
  }
  ASSERT_GE(index_.height(), RunIndex::kShiftFromHeight);
  ASSERT_TRUE(agrees(rng));
  // One long walk each way, in leaves' worths: about one leaf for every
  // kFanout runs, where one insertion a run would leave leaves half full.
  index_.clear();
  model_.clear();
  constexpr unsigned kLeaves = 400;
  for (unsigned i = 0; i < kLeaves; ++i) {
    ASSERT_EQ(insertBatchAtAnEnd(i % 2 == 0, RunIndex::kFanout), RunIndex::kFanout);
  }
  ASSERT_TRUE(agrees(rng));
  EXPECT_LE(index_.nodesAllocated(), kLeaves + kLeaves / 10);
}

// A batch whose nodes cannot be allocated stops where the first one
// fails: the runs before it are in, the rest are not, and every rule holds,
// for each allocation of a long batch failing in turn, at both ends.
TEST_F(RunIndexTest, BatchesWhoseNodesCannotBeAllocatedStopWhereTheyFail) {
  if (!HeapWatch::available()) GTEST_SKIP() << "the heap is not watched here";
  std::mt19937 rng(15);
  for (const bool above : {true, false}) {
    SCOPED_TRACE(above ? "above" : "below");
    index_.clear();
    model_.clear();
    for (int i = 0; i < 2000; ++i) insertAtAnEnd(above ? i : -i);
    std::size_t shortBatches = 0;
    for (int successes = 0;; ++successes) {
      // Long enough to need new slabs of leaves, not only their free slots.
      constexpr unsigned kBatch =
          3 * SlabPool<RunIndex::Leaf>::kMostPerSlab * RunIndex::kFanout + 5;
      const unsigned inserted = insertBatchAtAnEnd(above, kBatch, successes);
      ASSERT_TRUE(agrees(rng)) << successes << " allocations allowed";
      if (inserted == kBatch) break;
      ++shortBatches;
      ASSERT_LT(successes, 300) << "the batch never went in";
    }
    EXPECT_GT(shortBatches, 0u);
  }
}

// Every slot of a leaf, at its boundaries: into an index of n runs (one
// leaf for up to kFanout, two after a split), a run goes below all, between
// each two neighbours and above all, and each comes out again, from one run
// to just past a full leaf.
TEST_F(RunIndexTest, TakesAndGivesBackARunAtEverySlot) {
  std::mt19937 rng(7);
  for (std::int32_t runs = 1; runs <= static_cast<std::int32_t>(RunIndex::kFanout) + 2; ++runs) {
    SCOPED_TRACE(runs);
    index_.clear();
    model_.clear();
    for (std::int32_t i = 0; i < runs; ++i) insert(i * 10, 1);
    for (std::int32_t slot = 0; slot <= runs; ++slot) {
      const std::int32_t priority = slot * 10 - 5;  // below run `slot`, above run `slot - 1`
      insert(priority, static_cast<std::uint32_t>(slot));
      ASSERT_TRUE(agrees(rng)) << "in at " << slot;
      if (slot == runs) {
        ASSERT_EQ(index_.eraseHighest(), model_[priority]);
      } else {
        index_.erase(priority);
      }
      model_.erase(priority);
      ASSERT_TRUE(agrees(rng)) << "out at " << slot;
    }
  }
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
  // About 11 bytes per run: leaves of 260 bytes on every target and their
  // slab's address in 8-byte slots, inner nodes of 392 with 64-bit pointers
  // and 260 with 32-bit ones.
  EXPECT_LE(index_.bytesAllocated(), model_.size() * 23 / 2);
  std::shuffle(priorities.begin(), priorities.end(), rng);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    index_.erase(priorities[i]);
    model_.erase(priorities[i]);
    if (i % 4000 == 0) {
      ASSERT_TRUE(agrees(rng)) << model_.size() << " runs left";
    }
    // The leaves that erasures at random thin out all through the tree
    // move together into fewer slabs: without that, a tenth of the runs
    // would keep nearly every slab of the full tree (some 430 KB).
    if (model_.size() == priorities.size() / 10) {
      EXPECT_LE(index_.bytesAllocated(), model_.size() * 30);
    }
  }
  EXPECT_TRUE(index_.empty());
}

// An index emptied by erasures keeps its spares for the next insertions,
// and only clear gives every block back; through growth the spares stay
// within what one insertion can need (the check's rule) and every node is
// a block of the heap.
TEST_F(RunIndexTest, EmptiedKeepsOnlyItsSparesAndClearFreesEveryBlock) {
  std::mt19937 rng(12);
  for (std::int32_t i = 0; i < 5000; ++i) {
    insert(i * 7 % 5003, static_cast<std::uint32_t>(i));
    if (i % 97 == 0) {
      ASSERT_TRUE(agrees(rng)) << i;
    }
  }
  ASSERT_GE(index_.height(), 3u);
  while (!model_.empty()) {
    ASSERT_EQ(index_.eraseHighest(), model_.rbegin()->second);
    model_.erase(std::prev(model_.end()));
    if (model_.size() % 97 == 0) {
      ASSERT_TRUE(agrees(rng)) << model_.size();
    }
  }
  ASSERT_TRUE(agrees(rng));
  EXPECT_GE(index_.nodesAllocated(), 1u);  // the spare leaf, at least
  EXPECT_LE(index_.nodesAllocated(), 2u);
  // The spare leaf keeps one slab, of at most 8 KB; every other slab went
  // back as its last leaf left.
  EXPECT_EQ(index_.blocksAllocated(), index_.nodesAllocated());
  EXPECT_LE(index_.bytesAllocated(),
            8192 + (index_.nodesAllocated() - 1) * sizeof(RunIndex::Inner));
  index_.clear();
  EXPECT_EQ(index_.nodesAllocated(), 0u);
  EXPECT_EQ(index_.bytesAllocated(), 0u);
  EXPECT_TRUE(heapAgrees());
  if (HeapWatch::available()) {
    EXPECT_EQ(HeapWatch::liveBlocks(), 0u);
  }
  // Cleared with runs in it, too.
  fillInOrder(3000);
  ASSERT_TRUE(agrees(rng));
  index_.clear();
  model_.clear();
  ASSERT_TRUE(agrees(rng));
  EXPECT_EQ(index_.nodesAllocated(), 0u);
  if (HeapWatch::available()) {
    EXPECT_EQ(HeapWatch::liveBlocks(), 0u);
  }
}

// An index given an owner's release hands it every block it no longer
// needs, slabs of leaves and inner nodes alike, and frees none itself: the
// queue frees them after its lock.
TEST_F(RunIndexTest, FreedNodesGoToTheOwnersRelease) {
  if (!HeapWatch::available()) GTEST_SKIP() << "the heap is not watched here";
  std::vector<void*> released;
  index_.releaseBlocksThrough(BlockRelease(
      [](void* owner, void* block) noexcept {
        static_cast<std::vector<void*>*>(owner)->push_back(block);
      },
      &released));
  std::mt19937 rng(16);
  std::vector<std::int32_t> priorities(6000);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    priorities[i] = static_cast<std::int32_t>(i) * 2;
    insert(priorities[i], static_cast<std::uint32_t>(i));
  }
  ASSERT_GE(index_.height(), 3u);
  std::shuffle(priorities.begin(), priorities.end(), rng);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    index_.erase(priorities[i]);
    model_.erase(priorities[i]);
    if (i % 500 == 0) {
      ASSERT_EQ(HeapWatch::liveBlocks(), index_.blocksAllocated() + released.size()) << i;
    }
  }
  index_.clear();
  EXPECT_GT(released.size(), 6000u / RunIndex::kFanout / SlabPool<RunIndex::Leaf>::kMostPerSlab);
  EXPECT_EQ(HeapWatch::liveBlocks(), released.size());
  for (void* block : released) platform::FreeBlock(block);
  EXPECT_EQ(HeapWatch::liveBlocks(), 0u);
}

// Every allocation an insertion makes fails in turn, the first, the
// second and so on, until it needs none that fails: each failed insertion
// says so and leaves the runs, the tree and its rules as they were (what it
// did allocate stays as spares, counted), into an empty index too, through
// growth to a tree of four levels and shrinking back.
TEST_F(RunIndexTest, InsertionsWhoseNodesCannotBeAllocatedChangeNothing) {
  if (!HeapWatch::available()) GTEST_SKIP() << "the heap is not watched here";
  std::mt19937 rng(10);
  std::size_t failed = 0;
  std::size_t failedLater = 0;  // after an allocation of the same insertion succeeded
  auto insertUntilItTakes = [&](std::int32_t priority) -> ::testing::AssertionResult {
    for (int successes = 0;; ++successes) {
      const RunIndex::Run run = newRun();
      bool inserted;
      std::size_t refused;
      {
        const std::size_t before = HeapWatch::refused();
        HeapWatch::Failure failure(successes);
        RunIndex::Path path;
        if (!model_.empty() && priority <= model_.rbegin()->first && successes % 2 == 0) {
          index_.findAtOrAbove(priority, path);
          inserted = index_.insertAt(priority, run, path);
        } else if (!model_.empty() && priority > model_.rbegin()->first && successes % 2 == 0) {
          inserted = index_.insertHighest(priority, run);
        } else if (!model_.empty() && priority < model_.begin()->first && successes % 2 == 0) {
          inserted = index_.insertLowest(priority, run);
        } else {
          inserted = index_.insert(priority, run);
        }
        refused = HeapWatch::refused() - before;
      }
      if (inserted) {
        model_[priority] = run;
        return refused == 0 ? ::testing::AssertionSuccess()
                            : ::testing::AssertionFailure() << "inserted after a refusal";
      }
      if (refused == 0) return ::testing::AssertionFailure() << "failed with every node there";
      ++failed;
      if (successes > 0) ++failedLater;
      if (::testing::AssertionResult same = agrees(rng); !same) return same << " after a failure";
    }
  };
  std::vector<std::int32_t> priorities(20000);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    priorities[i] = static_cast<std::int32_t>(i) * 5;
  }
  std::shuffle(priorities.begin(), priorities.end(), rng);
  // In order first, which splits at every level, then at random.
  std::sort(priorities.begin(), priorities.begin() + 12000);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    ASSERT_TRUE(insertUntilItTakes(priorities[i])) << i << " runs";
  }
  ASSERT_GE(index_.height(), RunIndex::kShiftFromHeight);
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    index_.erase(priorities[i]);
    model_.erase(priorities[i]);
    if (i % 3 == 0) {
      ASSERT_TRUE(insertUntilItTakes(priorities[i] + 1)) << i;
    }
  }
  ASSERT_TRUE(agrees(rng));
  // Leaves come from slabs of thirty, so most insertions that need a node
  // find it without the heap; those that reach it still fail by the dozen,
  // a few after their first allocation succeeded.
  EXPECT_GT(failed, 50u);
  EXPECT_GT(failedLater, 2u);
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
  RunIndex::Inner* const parent = path.node[leafLevel - 1]->asInner();
  const unsigned at = path.slot[leafLevel - 1];
  ASSERT_TRUE(at > 0 && at + 1 < parent->count) << "a leaf with neighbours on both sides";
  RunIndex::Node* const lower = parent->child[at - 1];
  RunIndex::Node* const upper = parent->child[at + 1];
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

// Plants a fault in a sound index and returns what undoes it.
using Undo = std::function<void()>;
struct PlantedFault {
  const char* name;
  const char* rule;  // a part of what the check must say
  std::function<Undo(RunIndex& index)> plant;
};

// Faults in the index's own fields, beside the tree: its height, its
// spare and counted nodes, its ends; and in the tree (of 2,000 runs, three
// levels): order, keys, fill, cleared slots, links.
TEST_F(RunIndexTest, NamesEveryPlantedFault) {
  fillInOrder(2000);
  std::mt19937 rng(1);
  ASSERT_TRUE(agrees(rng));
  ASSERT_EQ(index_.height(), 3u);
  using P = RunIndexProbe;
  auto inner = [](RunIndex& index, unsigned slot) {
    return index.rootForTesting()->asInner()->child[slot]->asInner();
  };
  auto leaf = [&inner](RunIndex& index, unsigned slot, unsigned leafSlot) {
    return inner(index, slot)->child[leafSlot]->asLeaf();
  };
  const PlantedFault faults[] = {
      {"a height of zero over a tree", "root and the height",
       [](RunIndex& index) -> Undo {
         const unsigned height = P::height(index);
         P::height(index) = 0;
         return [&index, height] { P::height(index) = height; };
       }},
      {"a spare counted that is not there", "spare nodes",
       [](RunIndex& index) -> Undo {
         ++P::spareInners(index);
         return [&index] { --P::spareInners(index); };
       }},
      {"a spare leaf that is not empty", "spare nodes",
       [&leaf](RunIndex& index) -> Undo {
         RunIndex::Leaf* spare = P::spareLeaf(index);
         P::spareLeaf(index) = leaf(index, 0, 0);
         return [&index, spare] { P::spareLeaf(index) = spare; };
       }},
      {"more spares kept than an insertion can need", "more spare nodes",
       [](RunIndex& index) -> Undo {
         std::vector<RunIndex::Inner*> extra;
         while (P::spareInners(index) <= index.height()) {
           extra.push_back(platform::NewOrNull<RunIndex::Inner>());
           extra.back()->child[0] = P::spareInner(index);
           P::spareInner(index) = extra.back();
           ++P::spareInners(index);
         }
         return [&index, extra] {
           for (auto node = extra.rbegin(); node != extra.rend(); ++node) {
             P::spareInner(index) = static_cast<RunIndex::Inner*>((*node)->child[0]);
             --P::spareInners(index);
             platform::Delete(*node);
           }
         };
       }},
      {"a leaf in the slabs that neither the tree nor the spare holds", "leaves' slabs",
       [](RunIndex& index) -> Undo {
         RunIndex::Leaf* stray = P::leaves(index).allocate();
         return [&index, stray] { P::leaves(index).free(stray); };
       }},
      {"a leaf counted that is not in the tree", "nodes counted",
       [](RunIndex& index) -> Undo {
         ++P::leavesInTree(index);
         return [&index] { --P::leavesInTree(index); };
       }},
      {"an inner node counted that is not in the tree", "nodes counted",
       [](RunIndex& index) -> Undo {
         --P::innersInTree(index);
         return [&index] { ++P::innersInTree(index); };
       }},
      {"the highest leaf not the last", "lowest or highest leaf",
       [&leaf](RunIndex& index) -> Undo {
         RunIndex::Leaf* highest = P::highestLeaf(index);
         P::highestLeaf(index) = leaf(index, 0, 0);
         return [&index, highest] { P::highestLeaf(index) = highest; };
       }},
      {"two runs of a leaf swapped", "do not rise",
       [&leaf](RunIndex& index) -> Undo {
         RunIndex::Leaf* l = leaf(index, 1, 0);
         std::swap(l->priority[2], l->priority[3]);
         return [l] { std::swap(l->priority[2], l->priority[3]); };
       }},
      {"an inner key left high after its child's highest left", "highest priority under",
       [&inner](RunIndex& index) -> Undo {
         RunIndex::Inner* i = inner(index, 0);
         i->priority[0] += 1;
         return [i] { i->priority[0] -= 1; };
       }},
      {"a leaf thinned below half", "less than half full",
       [&leaf](RunIndex& index) -> Undo {
         RunIndex::Leaf* l = leaf(index, 0, 1);
         const std::uint32_t count = l->count;
         l->count = RunIndex::kMinFill - 1;
         return [l, count] { l->count = count; };
       }},
      {"an unused slot of a leaf left with a priority", "unused slot",
       [&leaf](RunIndex& index) -> Undo {
         RunIndex::Leaf* l = leaf(index, 0, 0);
         l->priority[RunIndex::kFanout - 1] = 5;
         return [l] { l->priority[RunIndex::kFanout - 1] = RunIndex::Node::kUnusedPriority; };
       }},
      {"an unused slot of a leaf left with a run", "unused slot",
       [&leaf](RunIndex& index) -> Undo {
         RunIndex::Leaf* l = leaf(index, 0, 0);
         l->run[RunIndex::kFanout - 1] = 5;
         return [l] { l->run[RunIndex::kFanout - 1] = RunIndex::kNoRun; };
       }},
      {"an unused slot of an inner node left with a child", "unused slot",
       [&inner](RunIndex& index) -> Undo {
         RunIndex::Inner* i = inner(index, 0);
         i->child[RunIndex::kFanout - 1] = i->child[0];
         return [i] { i->child[RunIndex::kFanout - 1] = nullptr; };
       }},
      {"an empty node in the tree", "no slot",
       [](RunIndex& index) -> Undo {
         RunIndex::Node* root = index.rootForTesting();
         RunIndex::Node* last = root->asInner()->child[root->count - 1];
         const std::uint32_t count = last->count;
         last->count = 0;
         return [last, count] { last->count = count; };
       }},
      {"an inner root left with one child", "single child",
       [](RunIndex& index) -> Undo {
         RunIndex::Node* root = index.rootForTesting();
         const std::uint32_t count = root->count;
         root->count = 1;
         return [root, count] { root->count = count; };
       }},
      {"a used slot of a leaf without a run", "links nowhere",
       [&leaf](RunIndex& index) -> Undo {
         RunIndex::Leaf* l = leaf(index, 0, 2);
         const RunIndex::Run run = l->run[3];
         l->run[3] = RunIndex::kNoRun;
         return [l, run] { l->run[3] = run; };
       }},
      {"a used slot of an inner node without a child", "links nowhere",
       [&inner](RunIndex& index) -> Undo {
         RunIndex::Inner* i = inner(index, 1);
         RunIndex::Node* child = i->child[3];
         i->child[3] = nullptr;
         return [i, child] { i->child[3] = child; };
       }},
  };
  for (const PlantedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    ASSERT_EQ(index_.brokenRule(), nullptr);
    const Undo undo = fault.plant(index_);
    const char* said = index_.brokenRule();
    ASSERT_NE(said, nullptr);
    EXPECT_NE(std::strstr(said, fault.rule), nullptr) << said;
    undo();
  }
  EXPECT_TRUE(agrees(rng));
  // Emptied, the index still counting a node.
  while (!model_.empty()) {
    index_.erase(model_.begin()->first);
    model_.erase(model_.begin());
  }
  ASSERT_TRUE(agrees(rng));
  ++P::leavesInTree(index_);
  const char* said = index_.brokenRule();
  ASSERT_NE(said, nullptr);
  EXPECT_NE(std::strstr(said, "empty index"), nullptr) << said;
  --P::leavesInTree(index_);
}

}  // namespace
}  // namespace prioq
