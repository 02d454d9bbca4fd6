// The run index: an ordered, intrusive red-black tree over the runs of
// equal priority in the queue's list, keyed by priority. A run's node is
// its last entry (toward the tail), so an entry of priority p belongs right
// after the node of the lowest run at or above p. The links live in
// QueueItem, and so does the flag that tells whether an entry is a node:
// the index never allocates.
//
// Which runs are indexed is the queue's business (queue_impl.h); the index
// only keeps what it is given ordered and balanced. Priorities in the index
// are distinct.

#ifndef PRIOQ_QUEUE_RUN_INDEX_H_
#define PRIOQ_QUEUE_RUN_INDEX_H_

#include "prioq.h"
#include "queue/queue_item.h"

namespace prioq {

class RunIndex {
 public:
  // Where a search ended: the node a new node of the searched priority
  // would hang from, and on which side. Valid until the index changes.
  struct Place {
    QueueItem* parent = nullptr;
    bool left = false;
  };

  RunIndex() noexcept = default;
  RunIndex(const RunIndex&) = delete;
  RunIndex& operator=(const RunIndex&) = delete;

  // The node of the lowest indexed priority at or above `priority`. When it
  // is not of exactly `priority`, `place` tells where a node of it would go.
  // Requires an indexed priority at or above `priority`.
  QueueItem* findAtOrAbove(std::int32_t priority, Place& place) const noexcept {
    QueueItem* found = highest_;
    QueueItem* node = root_;
    place = Place{};
    // Random priorities make the direction of each step unpredictable, so
    // the step is computed, not branched on.
    while (node != nullptr) {
      if (node->priority == priority) {
        place.parent = node;
        return node;
      }
      const bool higher = node->priority < priority;
      found = higher ? found : node;
      place.parent = node;
      place.left = !higher;
      node = node->runChild[higher];
    }
    return found;
  }

  // Adds `item`, whose priority is not indexed, at the place a search for
  // its priority returned.
  void insertAt(QueueItem* item, Place place) noexcept;

  // Adds `item`, whose priority is below every indexed one.
  void insertLowest(QueueItem* item) noexcept;

  // Adds `item`, whose priority is below `node`'s and above every indexed
  // priority below `node`'s.
  void insertBelow(QueueItem* node, QueueItem* item) noexcept;

  // Where a node of a priority above every indexed one goes.
  Place aboveHighest() const noexcept { return Place{highest_, false}; }

  // `item`, of the same priority and not indexed, takes `node`'s place.
  void replace(QueueItem* node, QueueItem* item) noexcept;

  // Takes `node` out of the index.
  void erase(QueueItem* node) noexcept;

  // Takes every node out, in one walk over them that clears their flags;
  // their links are left as they are.
  void clear() noexcept;

  // In-order walk, lowest priority first: the first node, and the one after
  // `node` (null after the highest). Then the last node.
  QueueItem* lowest() const noexcept { return lowest_; }
  static QueueItem* following(const QueueItem* node) noexcept;
  QueueItem* highest() const noexcept { return highest_; }

  // Whether the links agree with each other (parent and child), the order
  // holds, the balance rule holds everywhere and the lowest and highest
  // nodes are known. Walks the whole tree.
  bool isWellFormed() const noexcept;

 private:
  static QueueItem* preceding(const QueueItem* node) noexcept;

  // What the red-black rule adds to a plain search tree's insertion and
  // removal, and its check (run_index_red_black.cc).
  void linkLeaf(QueueItem* item, Place place) noexcept;
  void unlinkNode(QueueItem* node) noexcept;
  bool isBalanced() const noexcept;

  void rotate(QueueItem* node, int side) noexcept;
  void replaceChild(QueueItem* parent, QueueItem* old, QueueItem* child) noexcept;

  // Guarded, like the nodes, by the lock of the queue that holds the index:
  // the queue declares its index guarded by it (queue_impl.h).
  QueueItem* root_ = nullptr;
  // The ends of the order, kept so that nodes join and leave at either end
  // without a search.
  QueueItem* lowest_ = nullptr;
  QueueItem* highest_ = nullptr;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_RUN_INDEX_H_
