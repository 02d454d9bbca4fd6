// The run index: an ordered map from distinct 32-bit priorities to 32-bit
// runs, words the index keeps for its owner and never reads (the queue's
// list keeps there the handle of a run's last entry). It is a B+-tree of
// small nodes of its own: a leaf holds up to kFanout priorities and their
// runs, in ascending order of priority; an inner node holds up to kFanout
// children, each with the highest priority under it. The lowest priority
// at or above p is found by reading two cache lines of priorities per
// level.
//
// The nodes are allocated by the index and freed as their runs leave: the
// leaves in slabs of the index's own (slab_pool.h), which the erasures
// compact, the few inner nodes one block each. Whatever can fail does so before anything changes:
// an insertion first makes sure it has a spare node for every split it might need, and only
// insertions allocate. Erasing, replacing and searching never allocate.
//
// Which priorities are indexed, and what their runs are, is the list's
// business (queue_list.h); the index only keeps what it is given ordered
// and balanced.
//
// Where things live: searching, linking a run into a leaf or taking it out,
// and replacing one are here and in run_index.cc; what keeps the tree
// balanced (passing a run to a neighbour, splitting full nodes, topping up
// or merging thin ones) in run_index_rebalance.cc; the structural check in
// run_index_check.cc.

#ifndef PRIOQ_QUEUE_RUN_INDEX_H_
#define PRIOQ_QUEUE_RUN_INDEX_H_

#include <stddef.h>

#include "platform/allocate.h"
#include "prioq.h"
#include "queue/block_release.h"
#include "queue/slab_pool.h"

namespace prioq {

class RunIndex {
 public:
  // What the index keeps for each priority: a 32-bit word it never reads.
  // kNoRun is never kept: it stands for none where a run is asked for.
  using Run = std::uint32_t;
  static constexpr Run kNoRun = UINT32_MAX;

  // Thirty-two priorities are two 64-byte cache lines, compared in one
  // sweep. A leaf, its priorities and runs, is 260 bytes; an inner node 392
  // with 64-bit pointers and 260 with 32-bit ones. With leaves about four
  // fifths full (see kShiftFromHeight) and one inner node for some twenty
  // leaves, that is about 11 heap bytes per run. Sixteen to a node is a
  // little faster in small indexes, but it spreads each node's fixed costs
  // (the allocator's header and rounding, the count, the inner nodes
  // above) over half as many runs, and large queues are where the bytes
  // count.
  static constexpr unsigned kFanout = 32;
  // Every node but the root holds at least this many runs or children, so
  // there is at most one leaf for every kMinFill runs.
  static constexpr unsigned kMinFill = kFanout / 2;
  // Deep enough for 2^32 runs: a tree of height h holds at least
  // 2 * kMinFill^(h - 1) runs.
  static constexpr unsigned kMaxHeight = 12;
  // From this height on (ten thousand runs or so), a full leaf passes a run
  // to a neighbour with room before it splits, which keeps leaves about
  // four fifths full instead of two thirds when runs arrive at random. In
  // smaller trees the memory is a few kilobytes and splitting at once is a
  // little faster.
  static constexpr unsigned kShiftFromHeight = 4;

  // What leaves and inner nodes share: their priorities and how many slots
  // they use. Leaf and Inner add the runs and the children.
  struct Node;
  struct Leaf;
  struct Inner;

  // The way from the root to a leaf's slot, as a search leaves it: at each
  // level the node and the child (or, in the leaf, the run) taken. Valid
  // until the index changes.
  struct Path {
    Node* node[kMaxHeight];
    unsigned slot[kMaxHeight];
  };

  RunIndex() noexcept = default;
  ~RunIndex();
  RunIndex(const RunIndex&) = delete;
  RunIndex& operator=(const RunIndex&) = delete;

  bool empty() const noexcept { return height_ == 0; }

  // The run of the lowest indexed priority at or above `priority`; `path`
  // leads to it. Requires an indexed priority at or above `priority`.
  Run findAtOrAbove(std::int32_t priority, Path& path) const noexcept;
  // The priority a search found, read from its leaf.
  std::int32_t foundPriority(const Path& path) const noexcept;

  // For the caller to prefetch what a push or a pop is about to touch, read
  // from the leaves so that the misses overlap instead of following one
  // another: the run in the leaf slot below the one a search found, or
  // kNoRun (when runs hold one entry each, the entry a new one is linked
  // before); the run `below` (1 or 2) slots under the highest in the
  // highest leaf, or kNoRun (the next heads).
  Run runBelowFound(const Path& path) const noexcept;
  Run runBelowHighest(unsigned below) const noexcept;

  // Adds `run` (not kNoRun) for `priority`, which is not indexed, at the
  // place a search for it left in `path` (or, without one, at the place a
  // search finds). False, with the index unchanged, when a node it needed
  // could not be allocated.
  bool insertAt(std::int32_t priority, Run run, const Path& path) noexcept;
  bool insert(std::int32_t priority, Run run) noexcept;
  // The same for a priority above every indexed one, or below every one,
  // without comparing any: for callers that add runs in order at an end.
  bool insertHighest(std::int32_t priority, Run run) noexcept;
  bool insertLowest(std::int32_t priority, Run run) noexcept;
  // Adds `count` runs below every indexed priority, given from the highest
  // down (priorities[0] > priorities[1] > ...), as a walk down from the
  // lowest run meets them: each leaf they go into takes as many as it has
  // room for in one shift of its slots, where one insertLowest per run
  // would shift them all once per run. Returns how many went in, the
  // highest first: fewer than `count` only when a node could not be
  // allocated, the index then holding those and no other.
  unsigned insertBelowAll(const std::int32_t* priorities, const Run* runs, unsigned count) noexcept;
  // The same above every indexed priority, given from the lowest up, as a
  // walk up from the highest run meets them.
  unsigned insertAboveAll(const std::int32_t* priorities, const Run* runs, unsigned count) noexcept;

  // `run` (not kNoRun) takes the place of the run kept for an indexed
  // priority: at the end of `path`, or where a search for `priority` finds
  // it. Returns the run it replaced.
  Run replaceAt(const Path& path, Run run) noexcept;
  Run replace(std::int32_t priority, Run run) noexcept;

  // Takes an indexed priority out; or the highest, without a search,
  // returning its run. The highest requires a non-empty index.
  void erase(std::int32_t priority) noexcept;
  Run eraseHighest() noexcept;

  // Takes every run out and frees every node, spares too.
  void clear() noexcept;
  // Where the blocks of freed nodes go: back to the heap at once, without
  // this.
  void releaseBlocksThrough(BlockRelease release) noexcept {
    release_ = release;
    leaves_.releaseThrough(release);
  }

  // The runs at the ends of the order; kNoRun when empty.
  Run lowest() const noexcept;
  Run highest() const noexcept;
  // Their priorities; require a non-empty index.
  std::int32_t lowestPriority() const noexcept;
  std::int32_t highestPriority() const noexcept;

  // Visits the runs in ascending order of priority: `current` is the run
  // visited (kNoRun once past the highest) and `priority` its priority
  // (only before then), `next` moves to the one above. For checks: it walks
  // the tree without changing it.
  class InOrder {
   public:
    explicit InOrder(const RunIndex& index) noexcept;
    Run current() const noexcept;
    std::int32_t priority() const noexcept;
    void next() noexcept;

   private:
    void descendLeftmost(unsigned level) noexcept;
    const RunIndex& index_;
    Path path_;
  };

  // Null when the tree keeps every rule; otherwise which rule it breaks,
  // in words. Walks the whole tree (run_index_check.cc).
  const char* brokenRule() const noexcept;

  // Nodes in the tree and spare, for tests of the memory rule.
  std::uint32_t nodesAllocated() const noexcept;
  // The heap blocks and heap bytes those nodes take, as asked of the
  // allocator: a block for each slab of leaves and each inner node.
  std::uint32_t blocksAllocated() const noexcept;
  size_t bytesAllocated() const noexcept;

  // Levels from the root to the leaves, 0 when empty, for tests that need
  // a tree of some height.
  unsigned height() const noexcept { return height_; }

  // The root, for tests that plant faults for the check to find.
  Node* rootForTesting() noexcept { return root_; }

 private:
  // The unit test reaches inside to plant faults in the index's own
  // fields (queue/run_index_test.cc).
  friend struct RunIndexProbe;

  Leaf* leafOf(const Path& path) const noexcept;

  // Linking: the plain search tree's part (run_index.cc).
  void descend(std::int32_t priority, Path& path) const noexcept;
  void descendHighest(Path& path) const noexcept;
  void descendLowest(Path& path) const noexcept;
  Run eraseAt(const Path& path) noexcept;
  // Moves the leaves of the emptiest slab into the others when compaction
  // is due, after an erasure, once the tree keeps every rule again.
  void compactLeaves() noexcept;
  void leafMoved(Leaf* from, Leaf* to) noexcept;
  static void insertIntoLeaf(Leaf* leaf, unsigned slot, std::int32_t priority, Run run) noexcept;
  static void removeFromLeaf(Leaf* leaf, unsigned slot) noexcept;
  void raiseHighestOnPath(const Path& path, std::int32_t priority) noexcept;
  void lowerHighestOnPath(const Path& path, unsigned leafLevel) noexcept;

  // Rebalancing (run_index_rebalance.cc).
  bool reserveForInsertion() noexcept;
  bool shiftAndInsert(const Path& path, std::int32_t priority, Run run) noexcept;
  void splitAndInsert(const Path& path, std::int32_t priority, Run run) noexcept;
  // The lowest leaf, full, at the end of `path`: its runs move to a new
  // leaf above it and it takes `count` (kMinFill to kFanout) runs below
  // all of them, given from the highest down. Requires the spares
  // reserveForInsertion() keeps.
  void prependLeaf(const Path& path, const std::int32_t* priorities, const Run* runs,
                   unsigned count) noexcept;
  // The highest leaf, full, at the end of `path`: a new leaf after it takes
  // `count` (kMinFill to kFanout) runs above all of them, given from the
  // lowest up. Requires the spares reserveForInsertion() keeps.
  void appendLeaf(const Path& path, const std::int32_t* priorities, const Run* runs,
                  unsigned count) noexcept;
  void insertChild(const Path& path, unsigned level, Node* upper) noexcept;
  void rebalanceAfterErase(const Path& path, unsigned level) noexcept;
  void topUpOrMerge(Inner* parent, unsigned slot, bool leaves) noexcept;
  Leaf* takeSpareLeaf() noexcept;
  Inner* takeSpareInner() noexcept;
  void giveBack(Leaf* leaf) noexcept;
  void giveBack(Inner* inner) noexcept;
  void freeSpares() noexcept;
  void freeInner(Inner* inner) noexcept;
  void freeSubtree(Node* node, unsigned level) noexcept;

  // The check's walk (run_index_check.cc): a rule the subtree at `level`
  // breaks, or null. Its priorities must lie above `above`; `leaves` and
  // `inners` count the nodes it passes.
  const char* checkSubtree(const Node* node, unsigned level, long long above, std::uint32_t& leaves,
                           std::uint32_t& inners) const noexcept;
  const char* checkSpares() const noexcept;

  // Guarded, like the nodes and the runs they hold, by the lock of the
  // queue that holds the index: the queue declares its index guarded by it
  // (queue_list.h).
  Node* root_ = nullptr;
  unsigned height_ = 0;  // levels from the root to the leaves; 0 when empty
  // The ends of the order, kept so that a push can tell in constant time
  // whether its priority lies inside the indexed range.
  Leaf* lowestLeaf_ = nullptr;
  Leaf* highestLeaf_ = nullptr;
  // Nodes allocated ahead of the insertions that need them: an insertion
  // splits at most one leaf, so one spare leaf is enough; inner nodes are
  // linked through their first child.
  Leaf* spareLeaf_ = nullptr;
  Inner* spareInner_ = nullptr;
  std::uint32_t spareInners_ = 0;
  std::uint32_t leavesInTree_ = 0;
  std::uint32_t innersInTree_ = 0;
  // Every leaf, the spare too.
  SlabPool<Leaf> leaves_;
  BlockRelease release_;
};

// Slots past `count` hold kUnusedPriority and kNoRun or null, so that a
// search can compare every slot without a branch on the count: no priority
// is above kUnusedPriority.
struct RunIndex::Node {
  static constexpr std::int32_t kUnusedPriority = INT32_MAX;

  Node() noexcept {
    for (unsigned i = 0; i < kFanout; ++i) priority[i] = kUnusedPriority;
  }

  // The highest priority in the node, and so under it.
  std::int32_t highest() const noexcept { return priority[count - 1]; }
  // What the node is, which only its depth in the tree tells.
  Leaf* asLeaf() noexcept;
  const Leaf* asLeaf() const noexcept;
  Inner* asInner() noexcept;
  const Inner* asInner() const noexcept;

  std::int32_t priority[kFanout];
  std::uint32_t count = 0;
};

// A leaf: each slot a priority and its run.
struct RunIndex::Leaf : RunIndex::Node {
  using Link = Run;
  static constexpr Link kNoLink = kNoRun;

  Leaf() noexcept {
    for (unsigned i = 0; i < kFanout; ++i) run[i] = kNoRun;
  }
  // The shared name the rebalancing's moves of slots use.
  Link* links() noexcept { return run; }
  const Link* links() const noexcept { return run; }

  Run run[kFanout];
};

// An inner node: each slot a child and the highest priority under it.
struct RunIndex::Inner : RunIndex::Node {
  using Link = Node*;
  static constexpr Link kNoLink = nullptr;

  Inner() noexcept {
    for (unsigned i = 0; i < kFanout; ++i) child[i] = nullptr;
  }
  Link* links() noexcept { return child; }
  const Link* links() const noexcept { return child; }

  Node* child[kFanout];
};

// The nodes are their slots and count, nothing more: the sizes the
// memory per run above is reckoned from.
static_assert(sizeof(RunIndex::Leaf) == 260, "a leaf is 32 priorities, 32 runs and a count");
static_assert(sizeof(RunIndex::Inner) == (sizeof(void*) == 8 ? 392 : 260),
              "an inner node is 32 priorities, a count and 32 children");

inline RunIndex::Leaf* RunIndex::Node::asLeaf() noexcept {
  return static_cast<Leaf*>(this);
}
inline const RunIndex::Leaf* RunIndex::Node::asLeaf() const noexcept {
  return static_cast<const Leaf*>(this);
}
inline RunIndex::Inner* RunIndex::Node::asInner() noexcept {
  return static_cast<Inner*>(this);
}
inline const RunIndex::Inner* RunIndex::Node::asInner() const noexcept {
  return static_cast<const Inner*>(this);
}

inline RunIndex::Leaf* RunIndex::leafOf(const Path& path) const noexcept {
  return path.node[height_ - 1]->asLeaf();
}

inline std::int32_t RunIndex::foundPriority(const Path& path) const noexcept {
  return path.node[height_ - 1]->priority[path.slot[height_ - 1]];
}

inline RunIndex::Run RunIndex::runBelowFound(const Path& path) const noexcept {
  const unsigned slot = path.slot[height_ - 1];
  return slot > 0 ? leafOf(path)->run[slot - 1] : kNoRun;
}

inline RunIndex::Run RunIndex::runBelowHighest(unsigned below) const noexcept {
  if (highestLeaf_ == nullptr || highestLeaf_->count <= below) return kNoRun;
  return highestLeaf_->run[highestLeaf_->count - 1 - below];
}

inline std::uint32_t RunIndex::nodesAllocated() const noexcept {
  return leavesInTree_ + innersInTree_ + (spareLeaf_ != nullptr ? 1 : 0) + spareInners_;
}

inline std::uint32_t RunIndex::blocksAllocated() const noexcept {
  return leaves_.slabs() + innersInTree_ + spareInners_;
}

inline size_t RunIndex::bytesAllocated() const noexcept {
  return leaves_.bytesAllocated() + size_t{innersInTree_ + spareInners_} * sizeof(Inner);
}

}  // namespace prioq

#endif  // PRIOQ_QUEUE_RUN_INDEX_H_
