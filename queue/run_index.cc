// The parts of the run index that do not depend on its balance rule:
// navigation, the cached ends, rotations, swapping one node for another,
// and the node flag.

#include "queue/run_index.h"

namespace prioq {

QueueItem* RunIndex::following(const QueueItem* node) noexcept {
  if (node->runChild[1] != nullptr) {
    QueueItem* next = node->runChild[1];
    while (next->runChild[0] != nullptr) {
      next = next->runChild[0];
    }
    return next;
  }
  // Up until we arrive from a left subtree.
  QueueItem* parent = node->runParent;
  while (parent != nullptr && node == parent->runChild[1]) {
    node = parent;
    parent = parent->runParent;
  }
  return parent;
}

QueueItem* RunIndex::preceding(const QueueItem* node) noexcept {
  if (node->runChild[0] != nullptr) {
    QueueItem* before = node->runChild[0];
    while (before->runChild[1] != nullptr) {
      before = before->runChild[1];
    }
    return before;
  }
  QueueItem* parent = node->runParent;
  while (parent != nullptr && node == parent->runChild[0]) {
    node = parent;
    parent = parent->runParent;
  }
  return parent;
}

void RunIndex::insertAt(QueueItem* item, Place place) noexcept {
  item->runIndexed = true;
  if (place.parent == nullptr) {
    lowest_ = item;
    highest_ = item;
  } else if (place.left && place.parent == lowest_) {
    lowest_ = item;
  } else if (!place.left && place.parent == highest_) {
    highest_ = item;
  }
  linkLeaf(item, place);
}

void RunIndex::insertLowest(QueueItem* item) noexcept {
  insertAt(item, Place{lowest_, true});
}

void RunIndex::insertBelow(QueueItem* node, QueueItem* item) noexcept {
  // The in-order place right before `node`: its left child's rightmost
  // missing right child, or its own missing left child.
  QueueItem* below = node->runChild[0];
  if (below == nullptr) {
    insertAt(item, Place{node, true});
    return;
  }
  while (below->runChild[1] != nullptr) {
    below = below->runChild[1];
  }
  insertAt(item, Place{below, false});
}

void RunIndex::clear() noexcept {
  for (QueueItem* node = lowest_; node != nullptr; node = following(node)) {
    node->runIndexed = false;
  }
  root_ = nullptr;
  lowest_ = nullptr;
  highest_ = nullptr;
}

void RunIndex::erase(QueueItem* node) noexcept {
  node->runIndexed = false;
  if (node == lowest_) {
    lowest_ = following(node);
  }
  if (node == highest_) {
    highest_ = preceding(node);
  }
  unlinkNode(node);
}

bool RunIndex::isWellFormed() const noexcept {
  QueueItem* low = root_;
  QueueItem* high = root_;
  if (root_ != nullptr) {
    while (low->runChild[0] != nullptr) {
      low = low->runChild[0];
    }
    while (high->runChild[1] != nullptr) {
      high = high->runChild[1];
    }
  }
  return low == lowest_ && high == highest_ && isBalanced();
}

void RunIndex::replace(QueueItem* node, QueueItem* item) noexcept {
  node->runIndexed = false;
  item->runIndexed = true;
  item->runChild[0] = node->runChild[0];
  item->runChild[1] = node->runChild[1];
  item->runParent = node->runParent;
  item->runColour = node->runColour;
  if (item->runChild[0] != nullptr) {
    item->runChild[0]->runParent = item;
  }
  if (item->runChild[1] != nullptr) {
    item->runChild[1]->runParent = item;
  }
  replaceChild(node->runParent, node, item);
  if (node == lowest_) {
    lowest_ = item;
  }
  if (node == highest_) {
    highest_ = item;
  }
}

void RunIndex::replaceChild(QueueItem* parent, QueueItem* old, QueueItem* child) noexcept {
  if (parent == nullptr) {
    root_ = child;
  } else if (parent->runChild[0] == old) {
    parent->runChild[0] = child;
  } else {
    parent->runChild[1] = child;
  }
}

// Rotations keep the in-order sequence: rotating `node` down to `side` lifts
// its child on the other side into its place, with `node` as that child's
// child on `side`, and the lifted child's former subtree on `side` as
// `node`'s child on the other side. Side 0 is a left rotation, 1 a right one.
void RunIndex::rotate(QueueItem* node, int side) noexcept {
  const int other = 1 - side;
  QueueItem* lifted = node->runChild[other];
  node->runChild[other] = lifted->runChild[side];
  if (lifted->runChild[side] != nullptr) {
    lifted->runChild[side]->runParent = node;
  }
  lifted->runParent = node->runParent;
  replaceChild(node->runParent, node, lifted);
  lifted->runChild[side] = node;
  node->runParent = lifted;
}

}  // namespace prioq
