// The run index: an ordered index of the runs of equal priority in the
// queue's list, keyed by priority. It is a B+-tree of small nodes of its
// own: a leaf holds up to kFanout runs, each as its priority and its last
// entry (toward the tail), in ascending order of priority; an inner node
// holds up to kFanout children, each with the highest priority under it. An
// entry of priority p belongs right after the last entry of the lowest run
// at or above p, which a search finds by reading two cache lines of
// priorities per level instead of one entry per level.
//
// The nodes are allocated by the index and freed as their runs leave.
// Whatever can fail does so before anything changes: an insertion first
// makes sure it has a spare node for every split it might need, and only
// insertions allocate. Erasing, replacing and searching never allocate.
// An entry is flagged `runIndexed` exactly while it is a run's entry in a
// leaf.
//
// Which runs are indexed is the list's business (queue_list.h); the index
// only keeps what it is given ordered and balanced. Priorities in the index
// are distinct.
//
// Where things live: searching, linking a run into a leaf or taking it out,
// and replacing one are here and in run_index.cc; what keeps the tree
// balanced (passing a run to a neighbour, splitting full nodes, topping up
// or merging thin ones) in run_index_rebalance.cc; the structural check in
// run_index_check.cc.

#ifndef PRIOQ_QUEUE_RUN_INDEX_H_
#define PRIOQ_QUEUE_RUN_INDEX_H_

#include "platform/allocate.h"
#include "prioq.h"
#include "queue/queue_item.h"

namespace prioq {

class RunIndex {
 public:
  // Thirty-two priorities are two 64-byte cache lines, compared in one
  // sweep. A node is 392 bytes with 64-bit pointers and 260 with 32-bit
  // ones, which with leaves about four fifths full (see kShiftFromHeight)
  // is some 16 and 11 bytes per run. Sixteen to a node measured a few
  // nanoseconds faster in small queues, but a million entries pushed as a
  // timer queue's deadlines then took 81 heap bytes each on 64-bit Linux
  // instead of 80.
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

  struct Node;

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

  // The last entry of the lowest indexed run at or above `priority`; `path`
  // leads to it. Requires an indexed priority at or above `priority`.
  QueueItem* findAtOrAbove(std::int32_t priority, Path& path) const noexcept;
  // The priority of the run a search found, read from its leaf.
  std::int32_t foundPriority(const Path& path) const noexcept;

  // Asks the memory system for the entries a push or a pop is about to
  // touch, read from the leaves, so that their misses overlap instead of
  // following one another: the last entry of the run below the one a
  // search found (when runs hold one entry each, the entry a new one is
  // linked before), and the last entries of the runs below the highest
  // (then the next heads). Hints only: they change nothing.
  void prefetchRunBelow(const Path& path) const noexcept;
  void prefetchBelowHighest() const noexcept;

  // Adds `item`, whose priority is not indexed, at the place a search for
  // its priority left in `path` (or, without one, at the place a search
  // finds). False, with the index unchanged, when a node it needed could
  // not be allocated.
  bool insertAt(QueueItem* item, const Path& path) noexcept;
  bool insert(QueueItem* item) noexcept;

  // `item`, of the same priority and not indexed, takes `node`'s place: at
  // the end of `path`, or where a search finds it.
  void replaceAt(const Path& path, QueueItem* item) noexcept;
  void replace(QueueItem* node, QueueItem* item) noexcept;

  // Takes `node` out of the index; or the highest run, without a search.
  void erase(QueueItem* node) noexcept;
  void eraseHighest() noexcept;

  // Takes every run out, clears their flags and frees every node.
  void clear() noexcept;

  // The ends of the order; null when empty.
  QueueItem* lowest() const noexcept;
  QueueItem* highest() const noexcept;
  // Their priorities; require a non-empty index.
  std::int32_t lowestPriority() const noexcept;
  std::int32_t highestPriority() const noexcept;

  // Visits the runs in ascending order of priority: `current` is the run
  // visited (null once past the highest), `next` moves to the one above.
  // For checks: it walks the tree without changing it.
  class InOrder {
   public:
    explicit InOrder(const RunIndex& index) noexcept;
    QueueItem* current() const noexcept;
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
  std::uint32_t nodesAllocated() const noexcept { return nodesInTree_ + spares_; }

  // Levels from the root to the leaves, 0 when empty, for tests that need
  // a tree of some height.
  unsigned height() const noexcept { return height_; }

  // The root, for tests that plant faults for the check to find.
  Node* rootForTesting() noexcept { return root_; }

 private:
  // The unit test reaches inside to plant faults in the index's own
  // fields (queue/run_index_test.cc).
  friend struct RunIndexProbe;

  // Linking: the plain search tree's part (run_index.cc).
  void descend(std::int32_t priority, Path& path) const noexcept;
  void descendHighest(Path& path) const noexcept;
  void eraseAt(const Path& path) noexcept;
  static void insertIntoLeaf(Node* leaf, unsigned slot, QueueItem* item) noexcept;
  static void removeFromLeaf(Node* leaf, unsigned slot) noexcept;
  void raiseHighestOnPath(const Path& path, std::int32_t priority) noexcept;
  void lowerHighestOnPath(const Path& path, unsigned leafLevel) noexcept;

  // Rebalancing (run_index_rebalance.cc).
  bool reserveForInsertion() noexcept;
  bool shiftAndInsert(const Path& path, QueueItem* item) noexcept;
  void splitAndInsert(const Path& path, QueueItem* item) noexcept;
  void insertChild(const Path& path, unsigned level, Node* upper) noexcept;
  void rebalanceAfterErase(const Path& path, unsigned level) noexcept;
  void topUpOrMerge(Node* parent, unsigned slot, bool leaves) noexcept;
  Node* takeSpare() noexcept;
  void giveBack(Node* node) noexcept;
  void freeSubtree(Node* node, unsigned level) noexcept;

  // The check's walk (run_index_check.cc): a rule the subtree at `level`
  // breaks, or null. Its priorities must lie above `above`; `nodes` counts
  // the nodes it passes.
  const char* checkSubtree(const Node* node, unsigned level, long long above,
                           std::uint32_t& nodes) const noexcept;

  // Guarded, like the nodes and the runs they hold, by the lock of the
  // queue that holds the index: the queue declares its index guarded by it
  // (queue_list.h).
  Node* root_ = nullptr;
  unsigned height_ = 0;  // levels from the root to the leaves; 0 when empty
  // The ends of the order, kept so that a push can tell in constant time
  // whether its priority lies inside the indexed range.
  Node* lowestLeaf_ = nullptr;
  Node* highestLeaf_ = nullptr;
  // Nodes allocated ahead of the insertions that need them, linked through
  // their first child.
  Node* spare_ = nullptr;
  std::uint32_t spares_ = 0;
  std::uint32_t nodesInTree_ = 0;
};

// A node: in a leaf, runs (their priorities and last entries); in an inner
// node, children (the highest priority under each, and the child). Slots
// past `count` hold kUnusedPriority and null, so that a search can compare
// every slot without a branch on the count: no priority is above
// kUnusedPriority.
struct RunIndex::Node {
  static constexpr std::int32_t kUnusedPriority = INT32_MAX;

  Node() noexcept {
    for (unsigned i = 0; i < kFanout; ++i) {
      priority[i] = kUnusedPriority;
      link[i] = nullptr;
    }
  }

  QueueItem* run(unsigned slot) const noexcept { return static_cast<QueueItem*>(link[slot]); }
  Node* child(unsigned slot) const noexcept { return static_cast<Node*>(link[slot]); }
  // The highest priority in the node, and so under it.
  std::int32_t highest() const noexcept { return priority[count - 1]; }

  std::int32_t priority[kFanout];
  void* link[kFanout];
  std::uint32_t count = 0;
};

inline std::int32_t RunIndex::foundPriority(const Path& path) const noexcept {
  return path.node[height_ - 1]->priority[path.slot[height_ - 1]];
}

inline void RunIndex::prefetchRunBelow(const Path& path) const noexcept {
  const unsigned slot = path.slot[height_ - 1];
  if (slot > 0) {
    __builtin_prefetch(path.node[height_ - 1]->link[slot - 1], 1);
  }
}

inline void RunIndex::prefetchBelowHighest() const noexcept {
  if (highestLeaf_ != nullptr && highestLeaf_->count > 2) {
    __builtin_prefetch(highestLeaf_->link[highestLeaf_->count - 2], 1);
    __builtin_prefetch(highestLeaf_->link[highestLeaf_->count - 3], 1);
  }
}

}  // namespace prioq

#endif  // PRIOQ_QUEUE_RUN_INDEX_H_
