// The parts of the run index that do not depend on its balance rule:
// navigation, rotations and swapping one node for another.

#include "queue/run_index.h"

namespace prioq {

QueueItem* RunIndex::following(const QueueItem* node) noexcept {
  if (node->runRight != nullptr) {
    QueueItem* next = node->runRight;
    while (next->runLeft != nullptr) {
      next = next->runLeft;
    }
    return next;
  }
  // Up until we arrive from a left subtree.
  QueueItem* parent = node->runParent;
  while (parent != nullptr && node == parent->runRight) {
    node = parent;
    parent = parent->runParent;
  }
  return parent;
}

QueueItem* RunIndex::preceding(const QueueItem* node) noexcept {
  if (node->runLeft != nullptr) {
    QueueItem* before = node->runLeft;
    while (before->runRight != nullptr) {
      before = before->runRight;
    }
    return before;
  }
  QueueItem* parent = node->runParent;
  while (parent != nullptr && node == parent->runLeft) {
    node = parent;
    parent = parent->runParent;
  }
  return parent;
}

void RunIndex::insertAt(QueueItem* item, Place place) noexcept {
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

void RunIndex::erase(QueueItem* node) noexcept {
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
    while (low->runLeft != nullptr) {
      low = low->runLeft;
    }
    while (high->runRight != nullptr) {
      high = high->runRight;
    }
  }
  return low == lowest_ && high == highest_ && isBalanced();
}

void RunIndex::replace(QueueItem* node, QueueItem* item) noexcept {
  item->runLeft = node->runLeft;
  item->runRight = node->runRight;
  item->runParent = node->runParent;
  item->runBalance = node->runBalance;
  if (item->runLeft != nullptr) {
    item->runLeft->runParent = item;
  }
  if (item->runRight != nullptr) {
    item->runRight->runParent = item;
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
  } else if (parent->runLeft == old) {
    parent->runLeft = child;
  } else {
    parent->runRight = child;
  }
}

// Rotations keep the in-order sequence: rotating left at `node` lifts its
// right child into its place, with `node` as that child's left child and
// the child's former left subtree as `node`'s right one. Rotating right is
// the mirror image.
void RunIndex::rotateLeft(QueueItem* node) noexcept {
  QueueItem* right = node->runRight;
  node->runRight = right->runLeft;
  if (right->runLeft != nullptr) {
    right->runLeft->runParent = node;
  }
  right->runParent = node->runParent;
  replaceChild(node->runParent, node, right);
  right->runLeft = node;
  node->runParent = right;
}

void RunIndex::rotateRight(QueueItem* node) noexcept {
  QueueItem* left = node->runLeft;
  node->runLeft = left->runRight;
  if (left->runRight != nullptr) {
    left->runRight->runParent = node;
  }
  left->runParent = node->runParent;
  replaceChild(node->runParent, node, left);
  left->runRight = node;
  node->runParent = left;
}

}  // namespace prioq
