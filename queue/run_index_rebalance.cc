// What keeps the run index balanced: every leaf at the same depth, and
// every node but the root at least half full. In a large tree a full leaf
// first passes a run to a neighbour with room. A full node splits in two
// halves before it takes one more run or child, and the split adds a child
// to the node above, which may split in turn, up to a new root; a node
// left with fewer than kMinFill shares evenly with a neighbour that has
// more than it needs, or merges with it, which takes a child from the node
// above, which may thin out in turn, down to a root with a single child,
// which goes.
//
// Splits take their nodes from spares reserved before the insertion began,
// so an insertion that has started cannot fail. Leaves and inner nodes
// split, top up and merge alike: both are a count of slots, each a priority
// and a link (a run or a child), moved by the same templates.

#include "platform/allocate.h"
#include "queue/run_index.h"

namespace prioq {
namespace {

using Inner = RunIndex::Inner;
using Leaf = RunIndex::Leaf;

// Moves `count` slots from `from` at `first` to the end of `to`, leaving
// the source slots as they are.
template <typename N>
void appendSlots(N* to, const N* from, unsigned first, unsigned count) noexcept {
  for (unsigned i = 0; i < count; ++i) {
    to->priority[to->count + i] = from->priority[first + i];
    to->links()[to->count + i] = from->links()[first + i];
  }
  to->count += count;
}

// Clears the node's slots from `first` on.
template <typename N>
void truncateSlots(N* node, unsigned first) noexcept {
  for (unsigned i = first; i < node->count; ++i) {
    node->priority[i] = RunIndex::Node::kUnusedPriority;
    node->links()[i] = N::kNoLink;
  }
  node->count = first;
}

template <typename N>
void insertSlot(N* node, unsigned slot, std::int32_t priority, typename N::Link link) noexcept {
  for (unsigned i = node->count; i > slot; --i) {
    node->priority[i] = node->priority[i - 1];
    node->links()[i] = node->links()[i - 1];
  }
  node->priority[slot] = priority;
  node->links()[slot] = link;
  ++node->count;
}

template <typename N>
void removeSlot(N* node, unsigned slot) noexcept {
  for (unsigned i = slot; i + 1 < node->count; ++i) {
    node->priority[i] = node->priority[i + 1];
    node->links()[i] = node->links()[i + 1];
  }
  truncateSlots(node, node->count - 1);
}

// Moves `count` slots from `from` at `first` to the front of `to`, leaving
// the source slots as they are.
template <typename N>
void prependSlots(N* to, const N* from, unsigned first, unsigned count) noexcept {
  for (unsigned i = to->count; i-- > 0;) {
    to->priority[i + count] = to->priority[i];
    to->links()[i + count] = to->links()[i];
  }
  for (unsigned i = 0; i < count; ++i) {
    to->priority[i] = from->priority[first + i];
    to->links()[i] = from->links()[first + i];
  }
  to->count += count;
}

// Drops the node's first `count` slots.
template <typename N>
void removeFirstSlots(N* node, unsigned count) noexcept {
  for (unsigned i = count; i < node->count; ++i) {
    node->priority[i - count] = node->priority[i];
    node->links()[i - count] = node->links()[i];
  }
  truncateSlots(node, node->count - count);
}

// The upper half of a full node moves to the empty `upper`.
template <typename N>
void splitHalves(N* node, N* upper) noexcept {
  appendSlots(upper, node, RunIndex::kMinFill, RunIndex::kFanout - RunIndex::kMinFill);
  truncateSlots(node, RunIndex::kMinFill);
}

// Two neighbours, one of them thin: when they fit in one node, `upper`'s
// slots move to the end of `lower` and the result is true (`upper` is to
// go); otherwise they share their slots evenly, so that a node a run of
// removals keeps thinning (the highest leaf, which Pop empties) is not
// topped up again at the next one.
template <typename N>
bool mergeOrShare(N* lower, N* upper) noexcept {
  if (lower->count + upper->count <= RunIndex::kFanout) {
    appendSlots(lower, upper, 0, upper->count);
    return true;
  }
  if (lower->count < upper->count) {
    const unsigned moving = (upper->count - lower->count) / 2;
    appendSlots(lower, upper, 0, moving);
    removeFirstSlots(upper, moving);
  } else {
    const unsigned moving = (lower->count - upper->count) / 2;
    prependSlots(upper, lower, lower->count - moving, moving);
    truncateSlots(lower, lower->count - moving);
  }
  return false;
}

}  // namespace

// One spare leaf for the leaf that may split, and one spare inner node for
// each level above it that may split and for a new root. Nodes allocated
// before one that could not be stay spares: the tree is left as it was.
bool RunIndex::reserveForInsertion() noexcept {
  if (spareLeaf_ == nullptr) {
    Leaf* leaf = leaves_.allocate();
    if (leaf == nullptr) {
      return false;
    }
    spareLeaf_ = leaf;
  }
  while (spareInners_ < height_) {
    Inner* inner = platform::NewOrNull<Inner>();
    if (inner == nullptr) {
      return false;
    }
    giveBack(inner);
  }
  return true;
}

RunIndex::Leaf* RunIndex::takeSpareLeaf() noexcept {
  Leaf* leaf = spareLeaf_;
  spareLeaf_ = nullptr;
  return leaf;
}

RunIndex::Inner* RunIndex::takeSpareInner() noexcept {
  Inner* inner = spareInner_;
  spareInner_ = static_cast<Inner*>(inner->child[0]);
  inner->child[0] = nullptr;
  --spareInners_;
  return inner;
}

// Keeps the node as a spare while the next insertion could need it, and
// frees it otherwise. Nodes come back empty or merged: their slots are
// cleared first.
void RunIndex::giveBack(Leaf* leaf) noexcept {
  if (spareLeaf_ != nullptr) {
    leaves_.free(leaf);
    return;
  }
  truncateSlots(leaf, 0);
  spareLeaf_ = leaf;
}

void RunIndex::giveBack(Inner* inner) noexcept {
  if (spareInners_ >= height_) {
    freeInner(inner);
    return;
  }
  truncateSlots(inner, 0);
  inner->child[0] = spareInner_;
  spareInner_ = inner;
  ++spareInners_;
}

void RunIndex::freeInner(Inner* inner) noexcept {
  inner->~Inner();
  release_(inner);
}

void RunIndex::freeSpares() noexcept {
  if (Leaf* spare = takeSpareLeaf()) {
    leaves_.free(spare);
  }
  while (spareInner_ != nullptr) {
    freeInner(takeSpareInner());
  }
}

void RunIndex::freeSubtree(Node* node, unsigned level) noexcept {
  if (level + 1 == height_) {
    leaves_.free(node->asLeaf());
    --leavesInTree_;
    return;
  }
  Inner* inner = node->asInner();
  for (unsigned i = 0; i < inner->count; ++i) {
    freeSubtree(inner->child[i], level + 1);
  }
  freeInner(inner);
  --innersInTree_;
}

// The leaf at the end of `path` is full. Before it splits, a neighbour
// under the same parent with room takes the run at the leaf's near end,
// as in a B*-tree: leaves split only when their neighbours are full too,
// which keeps them fuller (about four fifths instead of two thirds, when
// runs arrive at random). False when neither has room, or in a tree lower
// than kShiftFromHeight.
//
// The leaf is the last child of its parent whenever the new run is above
// all of its runs (a search stops at the first child whose highest is at
// or above the priority), so the run that moves to the upper neighbour is
// always one of the leaf's own. With n the new run, h the leaf's highest
// and l its lowest:
//
//     [ ... ] [ l .. n .. h ] [ upper ]   ->   [ ... ] [ l .. n .. ] [ h upper ]
//     [ lower ] [ l .. n .. h ] [ ... ]   ->   [ lower l ] [ .. n .. h ] [ ... ]
//
// and the parent's keys for the two that changed fall or rise to their new
// highest priorities. A new run below or above every run of the leaf moves
// as many as the neighbour has room for, not one.
bool RunIndex::shiftAndInsert(const Path& path, std::int32_t priority, Run run) noexcept {
  const unsigned level = height_ - 1;
  if (height_ < kShiftFromHeight) {
    return false;
  }
  Leaf* leaf = leafOf(path);
  const unsigned slot = path.slot[level];
  Inner* parent = path.node[level - 1]->asInner();
  const unsigned at = path.slot[level - 1];
  if (at + 1 < parent->count && parent->child[at + 1]->count < kFanout) {
    Leaf* upper = parent->child[at + 1]->asLeaf();
    if (slot == 0) {
      // Below every run of the leaf, as a walk down the queue adds them one
      // after another: the neighbour takes all it has room for at once, so
      // that the next ones move nothing into it until it is full.
      const unsigned moving = kFanout - upper->count;
      prependSlots(upper, leaf, kFanout - moving, moving);
      truncateSlots(leaf, kFanout - moving);
      insertIntoLeaf(leaf, 0, priority, run);
      parent->priority[at] = leaf->highest();
      return true;
    }
    const unsigned last = kFanout - 1;
    insertSlot(upper, 0, leaf->priority[last], leaf->run[last]);
    truncateSlots(leaf, last);
    insertIntoLeaf(leaf, slot, priority, run);
    parent->priority[at] = leaf->highest();
    return true;
  }
  if (at > 0 && parent->child[at - 1]->count < kFanout) {
    Leaf* lower = parent->child[at - 1]->asLeaf();
    if (slot == 0) {
      insertIntoLeaf(lower, lower->count, priority, run);
    } else if (slot == kFanout) {
      // Above every run of the leaf, as a walk up the queue adds them: the
      // neighbour takes all it has room for at once, as above.
      const unsigned moving = kFanout - lower->count;
      appendSlots(lower, leaf, 0, moving);
      removeFirstSlots(leaf, moving);
      insertIntoLeaf(leaf, leaf->count, priority, run);
    } else {
      appendSlots(lower, leaf, 0, 1);
      removeSlot(leaf, 0);
      insertIntoLeaf(leaf, slot - 1, priority, run);
    }
    parent->priority[at - 1] = lower->highest();
    return true;
  }
  return false;
}

// The leaf at the end of `path` is full: its upper half moves to a new leaf
// to its right, the new run goes into the half its place is in, and the new
// leaf joins the node above:
//
//     parent [ .. k .. ]            parent [ .. k' k .. ]
//                |          ->                 |   |
//     leaf [ r1 .. r32 ]           [ r1 .. r16 ] [ r17 .. r32 ]
//
// k' the lower half's new highest; the new run is in one of the halves.
void RunIndex::splitAndInsert(const Path& path, std::int32_t priority, Run run) noexcept {
  const unsigned level = height_ - 1;
  Leaf* leaf = leafOf(path);
  const unsigned slot = path.slot[level];
  Leaf* upper = takeSpareLeaf();
  ++leavesInTree_;
  splitHalves(leaf, upper);
  if (slot <= kMinFill) {
    insertIntoLeaf(leaf, slot, priority, run);
  } else {
    insertIntoLeaf(upper, slot - kMinFill, priority, run);
  }
  if (highestLeaf_ == leaf) {
    highestLeaf_ = upper;
  }
  insertChild(path, level, upper);
}

void RunIndex::prependLeaf(const Path& path, const std::int32_t* priorities, const Run* runs,
                           unsigned count) noexcept {
  // The full lowest leaf keeps its place, as a split's lower half does, so
  // that lowestLeaf_ and the path stay true: its runs move to a new leaf
  // above it, and the new ones, lower than all of them, take it.
  const unsigned level = height_ - 1;
  Leaf* leaf = leafOf(path);
  Leaf* upper = takeSpareLeaf();
  ++leavesInTree_;
  appendSlots(upper, leaf, 0, leaf->count);
  truncateSlots(leaf, 0);
  for (unsigned i = 0; i < count; ++i) {
    leaf->priority[count - 1 - i] = priorities[i];
    leaf->run[count - 1 - i] = runs[i];
  }
  leaf->count = count;
  if (highestLeaf_ == leaf) {
    highestLeaf_ = upper;
  }
  insertChild(path, level, upper);
}

void RunIndex::appendLeaf(const Path& path, const std::int32_t* priorities, const Run* runs,
                          unsigned count) noexcept {
  Leaf* upper = takeSpareLeaf();
  ++leavesInTree_;
  for (unsigned i = 0; i < count; ++i) {
    upper->priority[i] = priorities[i];
    upper->run[i] = runs[i];
  }
  upper->count = count;
  highestLeaf_ = upper;
  // Every node on the way holds the new highest now; the leaf's own key,
  // which this raised too, insertChild() sets back to its highest.
  raiseHighestOnPath(path, upper->highest());
  insertChild(path, height_ - 1, upper);
}

// `upper` is the new right neighbour of the node at `level` of `path`,
// split from it or a leaf of runs beside it: it joins their parent right
// after it, and the parent's key for the node becomes what the node keeps.
// A full parent splits the same way and its new half joins the
// grandparent, up the path; the root splits into a new root of two.
// Invariant at each step: every node below the parent keeps every rule,
// and only the parent has a child still to take in, for which it may have
// no room.
void RunIndex::insertChild(const Path& path, unsigned level, Node* upper) noexcept {
  Node* lower = path.node[level];
  if (level == 0) {
    Inner* root = takeSpareInner();
    ++innersInTree_;
    insertSlot(root, 0, lower->highest(), lower);
    insertSlot(root, 1, upper->highest(), upper);
    root_ = root;
    ++height_;
    return;
  }
  Inner* parent = path.node[level - 1]->asInner();
  const unsigned at = path.slot[level - 1];  // where `lower` is
  parent->priority[at] = lower->highest();
  if (parent->count < kFanout) {
    insertSlot(parent, at + 1, upper->highest(), upper);
    return;
  }
  Inner* parentUpper = takeSpareInner();
  ++innersInTree_;
  splitHalves(parent, parentUpper);
  if (at + 1 <= kMinFill) {
    insertSlot(parent, at + 1, upper->highest(), upper);
  } else {
    insertSlot(parentUpper, at + 1 - kMinFill, upper->highest(), upper);
  }
  insertChild(path, level - 1, parentUpper);
}

// The node at `level` of `path`, not the root, holds fewer than kMinFill:
// it shares with a neighbour or merges with it, and the parent, if it
// thins out in turn, is seen to the same way.
void RunIndex::rebalanceAfterErase(const Path& path, unsigned level) noexcept {
  Inner* parent = path.node[level - 1]->asInner();
  topUpOrMerge(parent, path.slot[level - 1], level + 1 == height_);
  if (level - 1 == 0) {
    if (parent->count == 1) {
      // A root with one child gives way to it.
      root_ = parent->child[0];
      --height_;
      --innersInTree_;
      giveBack(parent);
      // A lower tree needs fewer spares.
      while (spareInners_ > height_) {
        freeInner(takeSpareInner());
      }
    }
    return;
  }
  if (parent->count < kMinFill) {
    rebalanceAfterErase(path, level - 1);
  }
}

// The child at `slot` is thin. With its neighbour (the one to its left, or
// to its right for the first child) it either fits in one node, and the
// right one of the two merges into the left, or the neighbour has some to
// spare, and half of them move across. Keys are each child's highest
// priority:
//
//     merge:  [ a .. b ] [ c .. d ]   ->   [ a .. b c .. d ]     parent loses b's key
//     share:  [ a .. b .. e ] [ f ]   ->   [ a .. b ] [ .. e f ] parent's key for the lower: b
//
// Invariant of the walk up (rebalanceAfterErase): every node below the
// parent keeps every rule; only the parent may be one child short.
void RunIndex::topUpOrMerge(Inner* parent, unsigned slot, bool leaves) noexcept {
  const unsigned left = slot > 0 ? slot - 1 : slot;
  Node* lower = parent->child[left];
  Node* upper = parent->child[left + 1];
  bool merged;
  if (leaves) {
    merged = mergeOrShare(lower->asLeaf(), upper->asLeaf());
    if (merged) {
      if (highestLeaf_ == upper) {
        highestLeaf_ = lower->asLeaf();
      }
      --leavesInTree_;
      giveBack(upper->asLeaf());
    }
  } else {
    merged = mergeOrShare(lower->asInner(), upper->asInner());
    if (merged) {
      --innersInTree_;
      giveBack(upper->asInner());
    }
  }
  if (merged) {
    removeSlot(parent, left + 1);
  }
  parent->priority[left] = lower->highest();
}

}  // namespace prioq
