// The run index as a plain search tree: searching, linking a run into its
// leaf and out of it, replacing a run's entry, the ends of the order and
// the in-order walk. Whatever keeps the tree balanced is in
// run_index_rebalance.cc; these functions call it only when a leaf is
// full before an insertion or thin after an erasure.

#include "queue/run_index.h"

namespace prioq {
namespace {

// How many of the node's priorities are below `priority`: the slot of the
// first one at or above it. Every slot is compared, unused ones included
// (they are never below), four at a time in vector registers (the
// compilers' vector extension, which needs no header), with no branch to
// mispredict.
constexpr unsigned kLinksPerLine = 64 / sizeof(void*);

unsigned countBelow(const RunIndex::Node* node, std::int32_t priority) noexcept {
  typedef std::int32_t Lanes __attribute__((vector_size(16)));
  static_assert(RunIndex::kFanout % 4 == 0, "whole vectors of priorities");
  const Lanes wanted = {priority, priority, priority, priority};
  Lanes below = {0, 0, 0, 0};
  for (unsigned i = 0; i < RunIndex::kFanout; i += 4) {
    Lanes slots;
    __builtin_memcpy(&slots, &node->priority[i], sizeof slots);
    below += slots < wanted;  // -1 in each lane that is below
  }
  return static_cast<unsigned>(-(below[0] + below[1] + below[2] + below[3]));
}

}  // namespace

RunIndex::~RunIndex() {
  // The queue has freed its entries by now: only the nodes are left.
  if (root_ != nullptr) {
    freeSubtree(root_, 0);
  }
  while (spare_ != nullptr) {
    platform::Delete(takeSpare());
  }
}

void RunIndex::descend(std::int32_t priority, Path& path) const noexcept {
  Node* node = root_;
  for (unsigned level = 0;; ++level) {
    // The links are read once the slot is known; fetching them while the
    // priorities are compared overlaps the two misses.
    for (unsigned i = 0; i < kFanout; i += kLinksPerLine) {
      __builtin_prefetch(&node->link[i]);
    }
    unsigned slot = countBelow(node, priority);
    path.node[level] = node;
    if (level + 1 == height_) {
      path.slot[level] = slot;
      return;
    }
    // Above every priority under this node: its highest child.
    if (slot == node->count) {
      slot = node->count - 1;
    }
    path.slot[level] = slot;
    node = node->child(slot);
  }
}

QueueItem* RunIndex::findAtOrAbove(std::int32_t priority, Path& path) const noexcept {
  descend(priority, path);
  const unsigned leaf = height_ - 1;
  return path.node[leaf]->run(path.slot[leaf]);
}

bool RunIndex::insert(QueueItem* item) noexcept {
  if (root_ == nullptr) {
    if (!reserveForInsertion()) {
      return false;
    }
    root_ = takeSpare();
    ++nodesInTree_;
    height_ = 1;
    lowestLeaf_ = root_;
    highestLeaf_ = root_;
    insertIntoLeaf(root_, 0, item);
    return true;
  }
  Path path;
  descend(item->priority, path);
  return insertAt(item, path);
}

bool RunIndex::insertAt(QueueItem* item, const Path& path) noexcept {
  if (!reserveForInsertion()) {
    return false;
  }
  const unsigned level = height_ - 1;
  Node* leaf = path.node[level];
  const unsigned slot = path.slot[level];
  if (slot == leaf->count) {
    raiseHighestOnPath(path, item->priority);
  }
  if (leaf->count < kFanout) {
    insertIntoLeaf(leaf, slot, item);
  } else if (!shiftAndInsert(path, item)) {
    splitAndInsert(path, item);
  }
  return true;
}

void RunIndex::insertIntoLeaf(Node* leaf, unsigned slot, QueueItem* item) noexcept {
  for (unsigned i = leaf->count; i > slot; --i) {
    leaf->priority[i] = leaf->priority[i - 1];
    leaf->link[i] = leaf->link[i - 1];
  }
  leaf->priority[slot] = item->priority;
  leaf->link[slot] = item;
  ++leaf->count;
  item->runIndexed = true;
}

void RunIndex::removeFromLeaf(Node* leaf, unsigned slot) noexcept {
  leaf->run(slot)->runIndexed = false;
  const unsigned last = leaf->count - 1;
  for (unsigned i = slot; i < last; ++i) {
    leaf->priority[i] = leaf->priority[i + 1];
    leaf->link[i] = leaf->link[i + 1];
  }
  leaf->priority[last] = Node::kUnusedPriority;
  leaf->link[last] = nullptr;
  --leaf->count;
}

// A run above every other in its leaf is above every other under each node
// on the path, up to the first where it is not: each node's key for the
// child taken rises to it where it was lower.
void RunIndex::raiseHighestOnPath(const Path& path, std::int32_t priority) noexcept {
  for (unsigned level = 0; level + 1 < height_; ++level) {
    std::int32_t& key = path.node[level]->priority[path.slot[level]];
    if (key < priority) {
      key = priority;
    }
  }
}

// After the highest run under a child left, its key falls to the child's
// new highest, bottom up, for as long as the run that left was the highest
// under the node above too.
void RunIndex::lowerHighestOnPath(const Path& path, unsigned leafLevel) noexcept {
  for (unsigned level = leafLevel; level-- > 0;) {
    Node* node = path.node[level];
    const unsigned slot = path.slot[level];
    const std::int32_t newHighest = path.node[level + 1]->highest();
    const bool wasHighest = slot + 1 == node->count;
    node->priority[slot] = newHighest;
    if (!wasHighest) {
      return;
    }
  }
}

void RunIndex::replaceAt(const Path& path, QueueItem* item) noexcept {
  const unsigned level = height_ - 1;
  Node* leaf = path.node[level];
  const unsigned slot = path.slot[level];
  leaf->run(slot)->runIndexed = false;
  leaf->link[slot] = item;
  item->runIndexed = true;
}

void RunIndex::replace(QueueItem* node, QueueItem* item) noexcept {
  Path path;
  descend(node->priority, path);
  replaceAt(path, item);
}

void RunIndex::descendHighest(Path& path) const noexcept {
  Node* node = root_;
  for (unsigned level = 0;; ++level) {
    path.node[level] = node;
    path.slot[level] = node->count - 1;
    if (level + 1 == height_) {
      return;
    }
    node = node->child(node->count - 1);
  }
}

void RunIndex::erase(QueueItem* node) noexcept {
  Path path;
  descend(node->priority, path);
  eraseAt(path);
}

void RunIndex::eraseHighest() noexcept {
  Path path;
  descendHighest(path);
  eraseAt(path);
}

void RunIndex::eraseAt(const Path& path) noexcept {
  const unsigned level = height_ - 1;
  Node* leaf = path.node[level];
  const unsigned slot = path.slot[level];
  removeFromLeaf(leaf, slot);
  if (leaf->count == 0) {
    // Only the root can run empty: every other leaf keeps kMinFill runs.
    giveBack(leaf);
    --nodesInTree_;
    root_ = nullptr;
    height_ = 0;
    lowestLeaf_ = nullptr;
    highestLeaf_ = nullptr;
    return;
  }
  if (slot == leaf->count) {
    lowerHighestOnPath(path, level);
  }
  if (level > 0 && leaf->count < kMinFill) {
    rebalanceAfterErase(path, level);
  }
}

void RunIndex::clear() noexcept {
  if (root_ != nullptr) {
    for (InOrder walk(*this); walk.current() != nullptr; walk.next()) {
      walk.current()->runIndexed = false;
    }
    freeSubtree(root_, 0);
  }
  while (spare_ != nullptr) {
    platform::Delete(takeSpare());
  }
  root_ = nullptr;
  height_ = 0;
  lowestLeaf_ = nullptr;
  highestLeaf_ = nullptr;
}

QueueItem* RunIndex::lowest() const noexcept {
  return lowestLeaf_ != nullptr ? lowestLeaf_->run(0) : nullptr;
}

QueueItem* RunIndex::highest() const noexcept {
  return highestLeaf_ != nullptr ? highestLeaf_->run(highestLeaf_->count - 1) : nullptr;
}

std::int32_t RunIndex::lowestPriority() const noexcept {
  return lowestLeaf_->priority[0];
}

std::int32_t RunIndex::highestPriority() const noexcept {
  return highestLeaf_->highest();
}

RunIndex::InOrder::InOrder(const RunIndex& index) noexcept : index_(index) {
  path_.node[0] = index.root_;
  path_.slot[0] = 0;
  if (index.root_ != nullptr) {
    descendLeftmost(0);
  }
}

void RunIndex::InOrder::descendLeftmost(unsigned level) noexcept {
  for (; level + 1 < index_.height_; ++level) {
    path_.node[level + 1] = path_.node[level]->child(path_.slot[level]);
    path_.slot[level + 1] = 0;
  }
}

QueueItem* RunIndex::InOrder::current() const noexcept {
  if (path_.node[0] == nullptr) {
    return nullptr;
  }
  const unsigned leaf = index_.height_ - 1;
  return path_.node[leaf]->run(path_.slot[leaf]);
}

void RunIndex::InOrder::next() noexcept {
  // Up to the nearest level with a slot left, then down its leftmost way.
  unsigned level = index_.height_ - 1;
  while (++path_.slot[level] == path_.node[level]->count) {
    if (level == 0) {
      path_.node[0] = nullptr;
      return;
    }
    --level;
  }
  descendLeftmost(level);
}

}  // namespace prioq
