// The run index as a plain search tree: searching, linking a run into its
// leaf and out of it, replacing a run, the ends of the order and the
// in-order walk. Whatever keeps the tree balanced is in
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

// The links are read once the slot is known; fetching them while the
// priorities are compared overlaps the two misses. A 64-byte line holds
// sixteen runs, or eight children with 64-bit pointers.
template <typename Link>
void prefetchLinks(const Link* links) noexcept {
  constexpr unsigned kPerLine = 64 / sizeof(Link);
  for (unsigned i = 0; i < RunIndex::kFanout; i += kPerLine) __builtin_prefetch(&links[i]);
}

}  // namespace

RunIndex::~RunIndex() {
  if (root_ != nullptr) {
    freeSubtree(root_, 0);
  }
  freeSpares();
}

void RunIndex::descend(std::int32_t priority, Path& path) const noexcept {
  Node* node = root_;
  const unsigned leafLevel = height_ - 1;
  for (unsigned level = 0; level < leafLevel; ++level) {
    const Inner* inner = node->asInner();
    prefetchLinks(inner->child);
    unsigned slot = countBelow(inner, priority);
    // Above every priority under this node: its highest child.
    if (slot == inner->count) {
      slot = inner->count - 1;
    }
    path.node[level] = node;
    path.slot[level] = slot;
    node = inner->child[slot];
  }
  prefetchLinks(node->asLeaf()->run);
  path.node[leafLevel] = node;
  path.slot[leafLevel] = countBelow(node, priority);
}

RunIndex::Run RunIndex::findAtOrAbove(std::int32_t priority, Path& path) const noexcept {
  descend(priority, path);
  return leafOf(path)->run[path.slot[height_ - 1]];
}

bool RunIndex::insert(std::int32_t priority, Run run) noexcept {
  if (root_ == nullptr) {
    if (!reserveForInsertion()) {
      return false;
    }
    Leaf* leaf = takeSpareLeaf();
    ++leavesInTree_;
    root_ = leaf;
    height_ = 1;
    lowestLeaf_ = leaf;
    highestLeaf_ = leaf;
    insertIntoLeaf(leaf, 0, priority, run);
    return true;
  }
  Path path;
  descend(priority, path);
  return insertAt(priority, run, path);
}

// The path a search for a priority beyond an end would take: the last (or
// first) child at every level, and in the leaf the slot past its last run
// (or its first slot).
bool RunIndex::insertHighest(std::int32_t priority, Run run) noexcept {
  if (root_ == nullptr) {
    return insert(priority, run);
  }
  Path path;
  descendHighest(path);
  ++path.slot[height_ - 1];
  return insertAt(priority, run, path);
}

bool RunIndex::insertLowest(std::int32_t priority, Run run) noexcept {
  if (root_ == nullptr) {
    return insert(priority, run);
  }
  Path path;
  descendLowest(path);
  return insertAt(priority, run, path);
}

bool RunIndex::insertAt(std::int32_t priority, Run run, const Path& path) noexcept {
  if (!reserveForInsertion()) {
    return false;
  }
  Leaf* leaf = leafOf(path);
  const unsigned slot = path.slot[height_ - 1];
  if (slot == leaf->count) {
    raiseHighestOnPath(path, priority);
  }
  if (leaf->count < kFanout) {
    insertIntoLeaf(leaf, slot, priority, run);
  } else if (!shiftAndInsert(path, priority, run)) {
    splitAndInsert(path, priority, run);
  }
  return true;
}

unsigned RunIndex::insertBelowAll(const std::int32_t* priorities, const Run* runs,
                                  unsigned count) noexcept {
  unsigned done = 0;
  while (done < count) {
    const unsigned left = count - done;
    if (root_ != nullptr && lowestLeaf_->count == kFanout && left >= kMinFill) {
      // A full leaf below which a walk goes on adding runs: a new leaf
      // takes them, full or nearly, where a split would leave two halves.
      if (!reserveForInsertion()) {
        break;
      }
      Path path;
      descendLowest(path);
      const unsigned now = left < kFanout ? left : kFanout;
      prependLeaf(path, priorities + done, runs + done, now);
      done += now;
      continue;
    }
    if (root_ == nullptr || lowestLeaf_->count == kFanout) {
      // Too few for a leaf of their own: a full leaf passes runs to its
      // neighbour or splits, as one insertion does, and the next pass
      // finds room.
      if (!insertLowest(priorities[done], runs[done])) {
        break;
      }
      ++done;
      continue;
    }
    // Lower than every priority in the tree, so no inner node's highest
    // changes: only the leaf's slots move, once, by as many as go in.
    Leaf* const leaf = lowestLeaf_;
    const unsigned room = kFanout - leaf->count;
    const unsigned now = left < room ? left : room;
    for (unsigned i = leaf->count; i-- > 0;) {
      leaf->priority[i + now] = leaf->priority[i];
      leaf->run[i + now] = leaf->run[i];
    }
    for (unsigned i = 0; i < now; ++i) {
      leaf->priority[now - 1 - i] = priorities[done + i];
      leaf->run[now - 1 - i] = runs[done + i];
    }
    leaf->count += now;
    done += now;
  }
  return done;
}

unsigned RunIndex::insertAboveAll(const std::int32_t* priorities, const Run* runs,
                                  unsigned count) noexcept {
  unsigned done = 0;
  while (done < count) {
    const unsigned left = count - done;
    if (root_ != nullptr && highestLeaf_->count == kFanout && left >= kMinFill) {
      if (!reserveForInsertion()) {
        break;
      }
      Path path;
      descendHighest(path);
      const unsigned now = left < kFanout ? left : kFanout;
      appendLeaf(path, priorities + done, runs + done, now);
      done += now;
      continue;
    }
    if (root_ == nullptr || highestLeaf_->count == kFanout) {
      if (!insertHighest(priorities[done], runs[done])) {
        break;
      }
      ++done;
      continue;
    }
    // Above every priority in the tree: the leaf takes them at its end,
    // and each node on the way holds the new highest.
    Path path;
    descendHighest(path);
    Leaf* const leaf = highestLeaf_;
    const unsigned room = kFanout - leaf->count;
    const unsigned now = left < room ? left : room;
    for (unsigned i = 0; i < now; ++i) {
      leaf->priority[leaf->count + i] = priorities[done + i];
      leaf->run[leaf->count + i] = runs[done + i];
    }
    leaf->count += now;
    raiseHighestOnPath(path, leaf->highest());
    done += now;
  }
  return done;
}

void RunIndex::insertIntoLeaf(Leaf* leaf, unsigned slot, std::int32_t priority, Run run) noexcept {
  for (unsigned i = leaf->count; i > slot; --i) {
    leaf->priority[i] = leaf->priority[i - 1];
    leaf->run[i] = leaf->run[i - 1];
  }
  leaf->priority[slot] = priority;
  leaf->run[slot] = run;
  ++leaf->count;
}

void RunIndex::removeFromLeaf(Leaf* leaf, unsigned slot) noexcept {
  const unsigned last = leaf->count - 1;
  for (unsigned i = slot; i < last; ++i) {
    leaf->priority[i] = leaf->priority[i + 1];
    leaf->run[i] = leaf->run[i + 1];
  }
  leaf->priority[last] = Node::kUnusedPriority;
  leaf->run[last] = kNoRun;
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

RunIndex::Run RunIndex::replaceAt(const Path& path, Run run) noexcept {
  Run& kept = leafOf(path)->run[path.slot[height_ - 1]];
  const Run replaced = kept;
  kept = run;
  return replaced;
}

RunIndex::Run RunIndex::replace(std::int32_t priority, Run run) noexcept {
  Path path;
  descend(priority, path);
  return replaceAt(path, run);
}

void RunIndex::descendHighest(Path& path) const noexcept {
  Node* node = root_;
  const unsigned leafLevel = height_ - 1;
  for (unsigned level = 0; level < leafLevel; ++level) {
    path.node[level] = node;
    path.slot[level] = node->count - 1;
    node = node->asInner()->child[node->count - 1];
  }
  path.node[leafLevel] = node;
  path.slot[leafLevel] = node->count - 1;
}

void RunIndex::descendLowest(Path& path) const noexcept {
  Node* node = root_;
  const unsigned leafLevel = height_ - 1;
  for (unsigned level = 0; level < leafLevel; ++level) {
    path.node[level] = node;
    path.slot[level] = 0;
    node = node->asInner()->child[0];
  }
  path.node[leafLevel] = node;
  path.slot[leafLevel] = 0;
}

void RunIndex::erase(std::int32_t priority) noexcept {
  Path path;
  descend(priority, path);
  eraseAt(path);
}

RunIndex::Run RunIndex::eraseHighest() noexcept {
  Path path;
  descendHighest(path);
  return eraseAt(path);
}

RunIndex::Run RunIndex::eraseAt(const Path& path) noexcept {
  const unsigned level = height_ - 1;
  Leaf* leaf = leafOf(path);
  const unsigned slot = path.slot[level];
  const Run run = leaf->run[slot];
  removeFromLeaf(leaf, slot);
  if (leaf->count == 0) {
    // Only the root can run empty: every other leaf keeps kMinFill runs.
    root_ = nullptr;
    height_ = 0;
    lowestLeaf_ = nullptr;
    highestLeaf_ = nullptr;
    --leavesInTree_;
    giveBack(leaf);
  } else {
    if (slot == leaf->count) {
      lowerHighestOnPath(path, level);
    }
    if (level > 0 && leaf->count < kMinFill) {
      rebalanceAfterErase(path, level);
    }
  }
  // Of the changes that keep runs, only an erasure frees a leaf, and at
  // most one.
  if (leaves_.compactionDue()) {
    compactLeaves();
  }
  return run;
}

void RunIndex::compactLeaves() noexcept {
  leaves_.compact([this](Leaf* from, Leaf* to) { leafMoved(from, to); });
}

// A leaf is reached from its parent's slot, or as the root, and from the
// ends kept for the range; the search for its highest priority finds the
// parent. The spare is reached only as the spare.
void RunIndex::leafMoved(Leaf* from, Leaf* to) noexcept {
  if (from == spareLeaf_) {
    spareLeaf_ = to;
    return;
  }
  if (height_ == 1) {
    root_ = to;
  } else {
    Path path;
    descend(from->highest(), path);
    path.node[height_ - 2]->asInner()->child[path.slot[height_ - 2]] = to;
  }
  if (lowestLeaf_ == from) {
    lowestLeaf_ = to;
  }
  if (highestLeaf_ == from) {
    highestLeaf_ = to;
  }
}

void RunIndex::clear() noexcept {
  if (root_ != nullptr) {
    freeSubtree(root_, 0);
  }
  freeSpares();
  root_ = nullptr;
  height_ = 0;
  lowestLeaf_ = nullptr;
  highestLeaf_ = nullptr;
}

RunIndex::Run RunIndex::lowest() const noexcept {
  return lowestLeaf_ != nullptr ? lowestLeaf_->run[0] : kNoRun;
}

RunIndex::Run RunIndex::highest() const noexcept {
  return highestLeaf_ != nullptr ? highestLeaf_->run[highestLeaf_->count - 1] : kNoRun;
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
    path_.node[level + 1] = path_.node[level]->asInner()->child[path_.slot[level]];
    path_.slot[level + 1] = 0;
  }
}

RunIndex::Run RunIndex::InOrder::current() const noexcept {
  if (path_.node[0] == nullptr) {
    return kNoRun;
  }
  return index_.leafOf(path_)->run[path_.slot[index_.height_ - 1]];
}

std::int32_t RunIndex::InOrder::priority() const noexcept {
  return index_.foundPriority(path_);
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
