// The run index as an AVL tree: at every node the heights of the two
// subtrees differ by at most one, which keeps the depth within about
// 1.44 log2(P + 2). runBalance holds the node's balance factor, the right
// subtree's height minus the left's, as a signed byte: -1, 0 or +1.

#include "queue/run_index.h"

namespace prioq {
namespace {

// Bounds for the order check, outside the range of 32-bit priorities.
constexpr long long kBelowEvery = -2147483649LL;
constexpr long long kAboveEvery = 2147483648LL;

signed char balanceOf(const QueueItem* node) noexcept {
  return static_cast<signed char>(node->runBalance);
}

void setBalance(QueueItem* node, int balance) noexcept {
  node->runBalance = static_cast<unsigned char>(static_cast<signed char>(balance));
}

bool isChildOf(const QueueItem* child, const QueueItem* parent) noexcept {
  return child == nullptr || child->runParent == parent;
}

// The height of the subtree, or -1 when a rule is broken in it. Keys must
// lie strictly between `low` and `high`.
int heightOf(const QueueItem* node, long long low, long long high) noexcept {
  if (node == nullptr) {
    return 0;
  }
  if (node->priority <= low || node->priority >= high) {
    return -1;
  }
  if (!isChildOf(node->runChild[0], node) || !isChildOf(node->runChild[1], node)) {
    return -1;
  }
  const int left = heightOf(node->runChild[0], low, node->priority);
  const int right = heightOf(node->runChild[1], node->priority, high);
  if (left < 0 || right < 0 || right - left != balanceOf(node)) {
    return -1;
  }
  const int balance = right - left;
  if (balance < -1 || balance > 1) {
    return -1;
  }
  return 1 + (left > right ? left : right);
}

}  // namespace

QueueItem* RunIndex::rebalance(QueueItem* node, bool& lowered) noexcept {
  // The taller child leans the same way or stands level: one rotation.
  // It leans the other way: its inner child rises two levels instead.
  if (balanceOf(node) > 0) {
    QueueItem* right = node->runChild[1];
    const int leaning = balanceOf(right);
    if (leaning >= 0) {
      rotateLeft(node);
      setBalance(node, leaning == 0 ? 1 : 0);
      setBalance(right, leaning == 0 ? -1 : 0);
      lowered = leaning != 0;
      return right;
    }
    QueueItem* inner = right->runChild[0];
    const int innerLeaning = balanceOf(inner);
    rotateRight(right);
    rotateLeft(node);
    setBalance(node, innerLeaning > 0 ? -1 : 0);
    setBalance(right, innerLeaning < 0 ? 1 : 0);
    setBalance(inner, 0);
    lowered = true;
    return inner;
  }
  QueueItem* left = node->runChild[0];
  const int leaning = balanceOf(left);
  if (leaning <= 0) {
    rotateRight(node);
    setBalance(node, leaning == 0 ? -1 : 0);
    setBalance(left, leaning == 0 ? 1 : 0);
    lowered = leaning != 0;
    return left;
  }
  QueueItem* inner = left->runChild[1];
  const int innerLeaning = balanceOf(inner);
  rotateLeft(left);
  rotateRight(node);
  setBalance(node, innerLeaning < 0 ? 1 : 0);
  setBalance(left, innerLeaning > 0 ? -1 : 0);
  setBalance(inner, 0);
  lowered = true;
  return inner;
}

void RunIndex::linkLeaf(QueueItem* item, Place place) noexcept {
  item->runChild[0] = nullptr;
  item->runChild[1] = nullptr;
  item->runParent = place.parent;
  setBalance(item, 0);
  if (place.parent == nullptr) {
    root_ = item;
    return;
  }
  if (place.left) {
    place.parent->runChild[0] = item;
  } else {
    place.parent->runChild[1] = item;
  }
  // Walk up while the subtree below has grown by one level. A node that
  // was leaning the other way comes level and stops the growth; one that
  // now leans by two is rotated back to its former height.
  QueueItem* child = item;
  for (QueueItem* node = item->runParent; node != nullptr; child = node, node = node->runParent) {
    const int balance = balanceOf(node) + (child == node->runChild[0] ? -1 : 1);
    setBalance(node, balance);
    if (balance == 0) {
      return;
    }
    if (balance == 2 || balance == -2) {
      bool lowered = false;
      rebalance(node, lowered);
      return;
    }
  }
}

void RunIndex::unlinkNode(QueueItem* node) noexcept {
  // `parent`'s subtree on the side `fromLeft` ends up one level lower.
  QueueItem* parent;
  bool fromLeft;
  if (node->runChild[0] == nullptr || node->runChild[1] == nullptr) {
    QueueItem* child = node->runChild[0] != nullptr ? node->runChild[0] : node->runChild[1];
    parent = node->runParent;
    fromLeft = parent != nullptr && parent->runChild[0] == node;
    replaceChild(parent, node, child);
    if (child != nullptr) {
      child->runParent = parent;
    }
  } else {
    // Two children: the in-order successor, which has no left child, leaves
    // its position and takes the node's place and balance.
    QueueItem* successor = node->runChild[1];
    while (successor->runChild[0] != nullptr) {
      successor = successor->runChild[0];
    }
    if (successor->runParent == node) {
      parent = successor;
      fromLeft = false;
    } else {
      parent = successor->runParent;
      fromLeft = true;
      parent->runChild[0] = successor->runChild[1];
      if (successor->runChild[1] != nullptr) {
        successor->runChild[1]->runParent = parent;
      }
      successor->runChild[1] = node->runChild[1];
      successor->runChild[1]->runParent = successor;
    }
    successor->runChild[0] = node->runChild[0];
    successor->runChild[0]->runParent = successor;
    successor->runParent = node->runParent;
    successor->runBalance = node->runBalance;
    replaceChild(node->runParent, node, successor);
  }
  // Walk up while the subtree below has lost a level. A node that stood
  // level now leans and keeps its height; one that leaned toward the lower
  // side comes level and is lower itself; one that now leans by two is
  // rotated, which lowers it unless its taller child stood level.
  while (parent != nullptr) {
    const int balance = balanceOf(parent) + (fromLeft ? 1 : -1);
    setBalance(parent, balance);
    QueueItem* subtree = parent;
    if (balance == 1 || balance == -1) {
      return;
    }
    if (balance != 0) {
      bool lowered = false;
      subtree = rebalance(parent, lowered);
      if (!lowered) {
        return;
      }
    }
    parent = subtree->runParent;
    fromLeft = parent != nullptr && parent->runChild[0] == subtree;
  }
}

bool RunIndex::isBalanced() const noexcept {
  if (root_ == nullptr) {
    return true;
  }
  return root_->runParent == nullptr && heightOf(root_, kBelowEvery, kAboveEvery) >= 0;
}

}  // namespace prioq
