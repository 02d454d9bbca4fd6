// The run index as a red-black tree: every node red or black, the root
// black, no red node with a red child, and the same number of black nodes
// on every path from the root to a missing child. A path is then at most
// twice as long as the shortest, so the depth stays within 2 log2(P + 1).

#include "queue/run_index.h"

namespace prioq {
namespace {

constexpr unsigned char kRed = 0;
constexpr unsigned char kBlack = 1;

// Bounds for the order check, outside the range of 32-bit priorities.
constexpr long long kBelowEvery = -2147483649LL;
constexpr long long kAboveEvery = 2147483648LL;

// Missing children count as black.
bool isRed(const QueueItem* node) noexcept {
  return node != nullptr && node->runColour == kRed;
}

bool isChildOf(const QueueItem* child, const QueueItem* parent) noexcept {
  return child == nullptr || child->runParent == parent;
}

// The black height of the subtree, or -1 when a rule is broken in it. Keys
// must lie strictly between `low` and `high`.
int blackHeight(const QueueItem* node, long long low, long long high) noexcept {
  if (node == nullptr) {
    return 0;
  }
  if (node->priority <= low || node->priority >= high) {
    return -1;
  }
  if (node->runColour != kRed && node->runColour != kBlack) {
    return -1;
  }
  if (!isChildOf(node->runChild[0], node) || !isChildOf(node->runChild[1], node)) {
    return -1;
  }
  if (isRed(node) && (isRed(node->runChild[0]) || isRed(node->runChild[1]))) {
    return -1;
  }
  const int left = blackHeight(node->runChild[0], low, node->priority);
  const int right = blackHeight(node->runChild[1], node->priority, high);
  if (left < 0 || left != right) {
    return -1;
  }
  return left + (isRed(node) ? 0 : 1);
}

}  // namespace

void RunIndex::linkLeaf(QueueItem* item, Place place) noexcept {
  item->runChild[0] = nullptr;
  item->runChild[1] = nullptr;
  item->runParent = place.parent;
  item->runColour = kRed;
  if (place.parent == nullptr) {
    root_ = item;
  } else if (place.left) {
    place.parent->runChild[0] = item;
  } else {
    place.parent->runChild[1] = item;
  }
  // A red node may now have a red parent. Push the conflict up while the
  // uncle is red (recolouring), then settle it with one or two rotations.
  QueueItem* node = item;
  while (isRed(node->runParent)) {
    QueueItem* parent = node->runParent;
    QueueItem* grandparent = parent->runParent;  // exists: the root is black
    // The two mirror images in one: `side` is the parent's side.
    const int side = parent == grandparent->runChild[0] ? 0 : 1;
    QueueItem* uncle = grandparent->runChild[1 - side];
    if (isRed(uncle)) {
      parent->runColour = kBlack;
      uncle->runColour = kBlack;
      grandparent->runColour = kRed;
      node = grandparent;
      continue;
    }
    if (node == parent->runChild[1 - side]) {
      rotate(parent, side);
      node = parent;
      parent = node->runParent;
    }
    parent->runColour = kBlack;
    grandparent->runColour = kRed;
    rotate(grandparent, 1 - side);
  }
  root_->runColour = kBlack;
}

void RunIndex::unlinkNode(QueueItem* node) noexcept {
  // `hole` (possibly missing) takes the place of the node that leaves its
  // position; when that node was black, the path through `hole` has lost a
  // black node, which the loop below restores.
  QueueItem* hole;
  QueueItem* holeParent;
  bool lostBlack;
  if (node->runChild[0] == nullptr || node->runChild[1] == nullptr) {
    hole = node->runChild[0] != nullptr ? node->runChild[0] : node->runChild[1];
    holeParent = node->runParent;
    lostBlack = !isRed(node);
    replaceChild(node->runParent, node, hole);
    if (hole != nullptr) {
      hole->runParent = holeParent;
    }
  } else {
    // Two children: the in-order successor, which has no left child, leaves
    // its position and takes the node's place and colour.
    QueueItem* successor = node->runChild[1];
    while (successor->runChild[0] != nullptr) {
      successor = successor->runChild[0];
    }
    lostBlack = !isRed(successor);
    hole = successor->runChild[1];
    if (successor->runParent == node) {
      holeParent = successor;
    } else {
      holeParent = successor->runParent;
      holeParent->runChild[0] = hole;
      if (hole != nullptr) {
        hole->runParent = holeParent;
      }
      successor->runChild[1] = node->runChild[1];
      successor->runChild[1]->runParent = successor;
    }
    successor->runChild[0] = node->runChild[0];
    successor->runChild[0]->runParent = successor;
    successor->runParent = node->runParent;
    successor->runColour = node->runColour;
    replaceChild(node->runParent, node, successor);
  }
  if (!lostBlack) {
    return;
  }
  // The path through `hole` is one black short. A red hole turns black;
  // otherwise borrow from the sibling's side, or push the shortage up.
  while (hole != root_ && !isRed(hole)) {
    // The two mirror images in one, told apart by the side the hole is on.
    const int holeSide = hole == holeParent->runChild[0] ? 0 : 1;
    const int siblingSide = 1 - holeSide;
    QueueItem* sibling = holeParent->runChild[siblingSide];  // exists: its side is taller
    if (sibling->runColour == kRed) {
      sibling->runColour = kBlack;
      holeParent->runColour = kRed;
      rotate(holeParent, holeSide);
      sibling = holeParent->runChild[siblingSide];
    }
    if (!isRed(sibling->runChild[0]) && !isRed(sibling->runChild[1])) {
      sibling->runColour = kRed;
      hole = holeParent;
      holeParent = hole->runParent;
      continue;
    }
    if (!isRed(sibling->runChild[siblingSide])) {
      sibling->runChild[holeSide]->runColour = kBlack;
      sibling->runColour = kRed;
      rotate(sibling, siblingSide);
      sibling = holeParent->runChild[siblingSide];
    }
    sibling->runColour = holeParent->runColour;
    holeParent->runColour = kBlack;
    sibling->runChild[siblingSide]->runColour = kBlack;
    rotate(holeParent, holeSide);
    hole = root_;
  }
  if (hole != nullptr) {
    hole->runColour = kBlack;
  }
}

bool RunIndex::isBalanced() const noexcept {
  if (root_ == nullptr) {
    return true;
  }
  return root_->runParent == nullptr && !isRed(root_) &&
         blackHeight(root_, kBelowEvery, kAboveEvery) >= 0;
}

}  // namespace prioq
