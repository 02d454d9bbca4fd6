// The run index: an ordered, intrusive, balanced search tree over the runs
// of equal priority in the queue's list, keyed by priority. A run's node is
// its last entry (toward the tail), so an entry of priority p belongs right
// after the node of the lowest run at or above p. The links live in
// QueueItem: the index never allocates.
//
// Which runs are indexed is the queue's business (it keeps the run that the
// tail ends out, so that appends at the tail never touch the tree); the
// index only keeps what it is given ordered and balanced. Priorities in the
// index are distinct.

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

  // The node of the lowest indexed priority at or above `priority`, or null
  // when every indexed priority is below it. When the result is not of
  // exactly `priority`, `place` tells where a node of it would go.
  QueueItem* findAtOrAbove(std::int32_t priority, Place& place) const noexcept {
    QueueItem* found = nullptr;
    QueueItem* node = root_;
    place = Place{};
    while (node != nullptr) {
      place.parent = node;
      if (node->priority == priority) {
        return node;
      }
      if (node->priority > priority) {
        found = node;
        place.left = true;
        node = node->runLeft;
      } else {
        place.left = false;
        node = node->runRight;
      }
    }
    return found;
  }

  // Adds `item`, whose priority is not indexed, at the place a search for
  // its priority returned.
  void insertAt(QueueItem* item, Place place) noexcept;

  // Adds `item`, whose priority is below every indexed one.
  void insertLowest(QueueItem* item) noexcept;

  // `item`, of the same priority and not indexed, takes `node`'s place.
  void replace(QueueItem* node, QueueItem* item) noexcept;

  // Takes `node` out of the index.
  void erase(QueueItem* node) noexcept;

  // In-order walk, lowest priority first: the first node, and the one after
  // `node` (null after the highest).
  QueueItem* lowest() const noexcept;
  static QueueItem* following(const QueueItem* node) noexcept;

  // Whether the links agree with each other (parent and child), the order
  // holds and the balance rule holds everywhere. Walks the whole tree.
  bool isWellFormed() const noexcept;

 private:
  void rotateLeft(QueueItem* node) noexcept;
  void rotateRight(QueueItem* node) noexcept;
  void replaceChild(QueueItem* parent, QueueItem* old, QueueItem* child) noexcept;

  QueueItem* root_ = nullptr;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_RUN_INDEX_H_
