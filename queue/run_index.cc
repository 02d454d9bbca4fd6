// The parts of the run index that do not depend on its balance rule:
// navigation, rotations and swapping one node for another.

#include "queue/run_index.h"

namespace prioq {

QueueItem* RunIndex::lowest() const noexcept {
  QueueItem* node = root_;
  if (node != nullptr) {
    while (node->runLeft != nullptr) {
      node = node->runLeft;
    }
  }
  return node;
}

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

void RunIndex::insertLowest(QueueItem* item) noexcept {
  Place place;
  place.parent = lowest();
  place.left = true;
  insertAt(item, place);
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
