// The run index's structural check: every rule the tree keeps, each failure
// named, so that a broken tree says what is wrong with it. The queue's
// self-check runs it after every operation in checked builds; the index's unit
// test runs it after every change and plants faults for it to find.

#include "queue/run_index.h"

namespace prioq {

const char* RunIndex::checkSubtree(const Node* node, unsigned level, long long above,
                                   std::uint32_t& leaves, std::uint32_t& inners) const noexcept {
  const bool leaf = level + 1 == height_;
  ++(leaf ? leaves : inners);
  if (leaf && !SlabPool<Leaf>::inUse(node->asLeaf())) {
    return "a leaf of the tree sits in a free slot of its slabs";
  }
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
    const bool linked =
        leaf ? node->asLeaf()->run[i] != kNoRun : node->asInner()->child[i] != nullptr;
    if (node->priority[i] != Node::kUnusedPriority || linked) {
      return "an unused slot is not cleared";
    }
  }
  long long previous = above;
  for (unsigned i = 0; i < node->count; ++i) {
    if (node->priority[i] <= previous) {
      return "priorities do not rise from slot to slot and from node to node";
    }
    if (leaf) {
      if (node->asLeaf()->run[i] == kNoRun) {
        return "a used slot links nowhere";
      }
    } else {
      const Node* child = node->asInner()->child[i];
      if (child == nullptr) {
        return "a used slot links nowhere";
      }
      if (const char* broken = checkSubtree(child, level + 1, previous, leaves, inners)) {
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

// Spares are empty and counted, and no more than an insertion can need:
// one leaf, and an inner node for each level (one, while the index is
// empty, for the insertion after the next).
const char* RunIndex::checkSpares() const noexcept {
  if (spareLeaf_ != nullptr && spareLeaf_->count != 0) {
    return "the spare nodes are not the empty ones counted";
  }
  std::uint32_t spares = 0;
  for (const Inner* inner = spareInner_; inner != nullptr;
       inner = static_cast<const Inner*>(inner->child[0])) {
    if (inner->count != 0 || ++spares > spareInners_) {
      return "the spare nodes are not the empty ones counted";
    }
  }
  if (spares != spareInners_) {
    return "the spare nodes are not the empty ones counted";
  }
  if (spareInners_ > (height_ > 0 ? height_ : 1)) {
    return "more spare nodes are kept than an insertion can need";
  }
  return nullptr;
}

const char* RunIndex::brokenRule() const noexcept {
  if ((root_ == nullptr) != (height_ == 0) || height_ > kMaxHeight) {
    return "the root and the height disagree";
  }
  if (const char* broken = checkSpares()) {
    return broken;
  }
  if (const char* broken = leaves_.brokenRule()) {
    return broken;
  }
  if (root_ == nullptr) {
    return lowestLeaf_ == nullptr && highestLeaf_ == nullptr && leavesInTree_ == 0 &&
                   innersInTree_ == 0 && leaves_.objects() == (spareLeaf_ != nullptr ? 1u : 0u)
               ? nullptr
               : "an empty index keeps leaves or counts nodes";
  }
  std::uint32_t leaves = 0;
  std::uint32_t inners = 0;
  if (const char* broken = checkSubtree(root_, 0, -2147483649LL, leaves, inners)) {
    return broken;
  }
  if (leaves != leavesInTree_ || inners != innersInTree_) {
    return "the nodes counted are not the nodes in the tree";
  }
  const Node* lowest = root_;
  const Node* highest = root_;
  for (unsigned level = 0; level + 1 < height_; ++level) {
    lowest = lowest->asInner()->child[0];
    highest = highest->asInner()->child[highest->count - 1];
  }
  if (lowest != lowestLeaf_ || highest != highestLeaf_) {
    return "the lowest or highest leaf is not the end of the tree";
  }
  if (leaves_.objects() != leavesInTree_ + (spareLeaf_ != nullptr ? 1u : 0u)) {
    return "the leaves' slabs hold other leaves than the tree and its spare";
  }
  return nullptr;
}

}  // namespace prioq
