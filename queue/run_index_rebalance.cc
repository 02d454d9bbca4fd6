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
// and a link.

#include "platform/allocate.h"
#include "queue/run_index.h"

namespace prioq {
namespace {

// Moves `count` slots from `from` at `first` to the end of `to`, leaving
// the source slots as they are.
void appendSlots(RunIndex::Node* to, const RunIndex::Node* from, unsigned first,
                 unsigned count) noexcept {
  for (unsigned i = 0; i < count; ++i) {
    to->priority[to->count + i] = from->priority[first + i];
    to->link[to->count + i] = from->link[first + i];
  }
  to->count += count;
}

// Clears the node's slots from `first` on.
void truncateSlots(RunIndex::Node* node, unsigned first) noexcept {
  for (unsigned i = first; i < node->count; ++i) {
    node->priority[i] = RunIndex::Node::kUnusedPriority;
    node->link[i] = nullptr;
  }
  node->count = first;
}

void insertSlot(RunIndex::Node* node, unsigned slot, std::int32_t priority, void* link) noexcept {
  for (unsigned i = node->count; i > slot; --i) {
    node->priority[i] = node->priority[i - 1];
    node->link[i] = node->link[i - 1];
  }
  node->priority[slot] = priority;
  node->link[slot] = link;
  ++node->count;
}

void removeSlot(RunIndex::Node* node, unsigned slot) noexcept {
  for (unsigned i = slot; i + 1 < node->count; ++i) {
    node->priority[i] = node->priority[i + 1];
    node->link[i] = node->link[i + 1];
  }
  truncateSlots(node, node->count - 1);
}

// Moves `count` slots from `from` at `first` to the front of `to`, leaving
// the source slots as they are.
void prependSlots(RunIndex::Node* to, const RunIndex::Node* from, unsigned first,
                  unsigned count) noexcept {
  for (unsigned i = to->count; i-- > 0;) {
    to->priority[i + count] = to->priority[i];
    to->link[i + count] = to->link[i];
  }
  for (unsigned i = 0; i < count; ++i) {
    to->priority[i] = from->priority[first + i];
    to->link[i] = from->link[first + i];
  }
  to->count += count;
}

// Drops the node's first `count` slots.
void removeFirstSlots(RunIndex::Node* node, unsigned count) noexcept {
  for (unsigned i = count; i < node->count; ++i) {
    node->priority[i - count] = node->priority[i];
    node->link[i - count] = node->link[i];
  }
  truncateSlots(node, node->count - count);
}

// The upper half of a full node moves to the empty `upper`.
void splitHalves(RunIndex::Node* node, RunIndex::Node* upper) noexcept {
  appendSlots(upper, node, RunIndex::kMinFill, RunIndex::kFanout - RunIndex::kMinFill);
  truncateSlots(node, RunIndex::kMinFill);
}

}  // namespace

// One spare for each level that may split, and one for a new root.
bool RunIndex::reserveForInsertion() noexcept {
  while (spares_ < height_ + 1) {
    Node* node = platform::NewOrNull<Node>();
    if (node == nullptr) {
      return false;
    }
    giveBack(node);
  }
  return true;
}

RunIndex::Node* RunIndex::takeSpare() noexcept {
  Node* node = spare_;
  spare_ = node->child(0);
  node->link[0] = nullptr;
  --spares_;
  return node;
}

// Keeps the node as a spare while the next insertion could need it, and
// frees it otherwise. Nodes come back empty or merged: their slots are
// cleared first.
void RunIndex::giveBack(Node* node) noexcept {
  if (spares_ >= height_ + 1) {
    platform::Delete(node);
    return;
  }
  truncateSlots(node, 0);
  node->link[0] = spare_;
  spare_ = node;
  ++spares_;
}

void RunIndex::freeSubtree(Node* node, unsigned level) noexcept {
  if (level + 1 < height_) {
    for (unsigned i = 0; i < node->count; ++i) {
      freeSubtree(node->child(i), level + 1);
    }
  }
  platform::Delete(node);
  --nodesInTree_;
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
// highest priorities.
bool RunIndex::shiftAndInsert(const Path& path, QueueItem* item) noexcept {
  const unsigned level = height_ - 1;
  if (height_ < kShiftFromHeight) {
    return false;
  }
  Node* leaf = path.node[level];
  const unsigned slot = path.slot[level];
  Node* parent = path.node[level - 1];
  const unsigned at = path.slot[level - 1];
  if (at + 1 < parent->count && parent->child(at + 1)->count < kFanout) {
    Node* upper = parent->child(at + 1);
    const unsigned last = kFanout - 1;
    insertSlot(upper, 0, leaf->priority[last], leaf->link[last]);
    truncateSlots(leaf, last);
    insertIntoLeaf(leaf, slot, item);
    parent->priority[at] = leaf->highest();
    return true;
  }
  if (at > 0 && parent->child(at - 1)->count < kFanout) {
    Node* lower = parent->child(at - 1);
    if (slot == 0) {
      insertIntoLeaf(lower, lower->count, item);
    } else {
      appendSlots(lower, leaf, 0, 1);
      removeSlot(leaf, 0);
      insertIntoLeaf(leaf, slot - 1, item);
    }
    parent->priority[at - 1] = lower->highest();
    return true;
  }
  return false;
}

// The leaf at the end of `path` is full: its upper half moves to a new leaf
// to its right, `item` goes into the half its place is in, and the new leaf
// joins the node above:
//
//     parent [ .. k .. ]            parent [ .. k' k .. ]
//                |          ->                 |   |
//     leaf [ r1 .. r32 ]           [ r1 .. r16 ] [ r17 .. r32 ]
//
// k' the lower half's new highest; the new run is in one of the halves.
void RunIndex::splitAndInsert(const Path& path, QueueItem* item) noexcept {
  const unsigned level = height_ - 1;
  Node* leaf = path.node[level];
  const unsigned slot = path.slot[level];
  Node* upper = takeSpare();
  ++nodesInTree_;
  splitHalves(leaf, upper);
  if (slot <= kMinFill) {
    insertIntoLeaf(leaf, slot, item);
  } else {
    insertIntoLeaf(upper, slot - kMinFill, item);
  }
  if (highestLeaf_ == leaf) {
    highestLeaf_ = upper;
  }
  insertChild(path, level, upper);
}

// `upper` is the new right neighbour of the node at `level` of `path`,
// which it was split from: it joins their parent right after it, and the
// parent's key for the node falls to what the node keeps. A full parent
// splits the same way and its new half joins the grandparent, up the path;
// the root splits into a new root of two. Invariant at each step: every
// node below the parent keeps every rule, and only the parent has a child
// still to take in, for which it may have no room.
void RunIndex::insertChild(const Path& path, unsigned level, Node* upper) noexcept {
  Node* lower = path.node[level];
  if (level == 0) {
    Node* root = takeSpare();
    ++nodesInTree_;
    insertSlot(root, 0, lower->highest(), lower);
    insertSlot(root, 1, upper->highest(), upper);
    root_ = root;
    ++height_;
    return;
  }
  Node* parent = path.node[level - 1];
  const unsigned at = path.slot[level - 1];  // where `lower` is
  parent->priority[at] = lower->highest();
  if (parent->count < kFanout) {
    insertSlot(parent, at + 1, upper->highest(), upper);
    return;
  }
  Node* parentUpper = takeSpare();
  ++nodesInTree_;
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
  Node* parent = path.node[level - 1];
  topUpOrMerge(parent, path.slot[level - 1], level + 1 == height_);
  if (level - 1 == 0) {
    if (parent->count == 1) {
      // A root with one child gives way to it.
      root_ = parent->child(0);
      --height_;
      --nodesInTree_;
      giveBack(parent);
      // A lower tree needs fewer spares.
      while (spares_ > height_ + 1) {
        platform::Delete(takeSpare());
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
void RunIndex::topUpOrMerge(Node* parent, unsigned slot, bool leaves) noexcept {
  const unsigned left = slot > 0 ? slot - 1 : slot;
  Node* lower = parent->child(left);
  Node* upper = parent->child(left + 1);
  if (lower->count + upper->count <= kFanout) {
    appendSlots(lower, upper, 0, upper->count);
    parent->priority[left] = lower->highest();
    removeSlot(parent, left + 1);
    if (leaves && highestLeaf_ == upper) {
      highestLeaf_ = lower;
    }
    --nodesInTree_;
    giveBack(upper);
    return;
  }
  // The two share their slots evenly, so that a node a run of removals
  // keeps thinning (the highest leaf, which Pop empties) is not topped up
  // again at the next one.
  if (lower->count < upper->count) {
    const unsigned moving = (upper->count - lower->count) / 2;
    appendSlots(lower, upper, 0, moving);
    removeFirstSlots(upper, moving);
  } else {
    const unsigned moving = (lower->count - upper->count) / 2;
    prependSlots(upper, lower, lower->count - moving, moving);
    truncateSlots(lower, lower->count - moving);
  }
  parent->priority[left] = lower->highest();
}

}  // namespace prioq
