// The run index's structural check: every rule the tree keeps, each failure
// named, so that a broken tree says what is wrong with it. The queue's
// self-check runs it after every operation in test builds; the index's unit
// test runs it after every change and plants faults for it to find.

#include "queue/run_index.h"

namespace prioq {

const char* RunIndex::checkSubtree(const Node* node, unsigned level, long long above,
                                   std::uint32_t& nodes) const noexcept {
  ++nodes;
  const bool leaf = level + 1 == height_;
  if (node->count == 0 || node->count > kFanout) {
    return "a node holds no slot, or more than fit";
  }
  if (level > 0 && node->count < kMinFill) {
    return "a node other than the root is less than half full";
  }
  if (level == 0 && !leaf && node->count < 2) {
    return "an inner root has a single child";
  }
  for (unsigned i = node->count; i < kFanout; ++i) {
    if (node->priority[i] != Node::kUnusedPriority || node->link[i] != nullptr) {
      return "an unused slot is not cleared";
    }
  }
  long long previous = above;
  for (unsigned i = 0; i < node->count; ++i) {
    if (node->priority[i] <= previous) {
      return "priorities do not rise from slot to slot and from node to node";
    }
    if (node->link[i] == nullptr) {
      return "a used slot links nowhere";
    }
    if (leaf) {
      const QueueItem* run = node->run(i);
      if (run->priority != node->priority[i]) {
        return "a run's entry has another priority than its slot";
      }
      if (!run->runIndexed) {
        return "a run's entry is not flagged as indexed";
      }
    } else {
      const Node* child = node->child(i);
      if (const char* broken = checkSubtree(child, level + 1, previous, nodes)) {
        return broken;
      }
      if (child->highest() != node->priority[i]) {
        return "an inner key is not the highest priority under its child";
      }
    }
    previous = node->priority[i];
  }
  return nullptr;
}

const char* RunIndex::brokenRule() const noexcept {
  if ((root_ == nullptr) != (height_ == 0) || height_ > kMaxHeight) {
    return "the root and the height disagree";
  }
  std::uint32_t spares = 0;
  for (const Node* node = spare_; node != nullptr; node = node->child(0)) {
    if (node->count != 0 || ++spares > spares_) {
      return "the spare nodes are not the empty ones counted";
    }
  }
  if (spares != spares_) {
    return "the spare nodes are not the empty ones counted";
  }
  if (root_ == nullptr) {
    return lowestLeaf_ == nullptr && highestLeaf_ == nullptr && nodesInTree_ == 0
               ? nullptr
               : "an empty index keeps leaves or counts nodes";
  }
  std::uint32_t nodes = 0;
  if (const char* broken = checkSubtree(root_, 0, -2147483649LL, nodes)) {
    return broken;
  }
  if (nodes != nodesInTree_) {
    return "the nodes counted are not the nodes in the tree";
  }
  const Node* lowest = root_;
  const Node* highest = root_;
  for (unsigned level = 0; level + 1 < height_; ++level) {
    lowest = lowest->child(0);
    highest = highest->child(highest->count - 1);
  }
  if (lowest != lowestLeaf_ || highest != highestLeaf_) {
    return "the lowest or highest leaf is not the end of the tree";
  }
  return nullptr;
}

}  // namespace prioq
