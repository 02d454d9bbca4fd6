// For the queue's unit tests: entries the test owns, linked into a list in
// queue order the way the queue links them, and plain searches of it to
// check a unit against.

#ifndef PRIOQ_QUEUE_TEST_LIST_H_
#define PRIOQ_QUEUE_TEST_LIST_H_

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "queue/queue_item.h"

namespace prioq::testing {

class TestList {
 public:
  // A new entry, after the last one of the same or a higher priority.
  QueueItem* push(std::int32_t priority, std::uint32_t key = 0) {
    items_.push_back(std::make_unique<QueueItem>());
    QueueItem* item = items_.back().get();
    item->key = key;
    item->value = static_cast<std::uint32_t>(items_.size());
    item->priority = priority;
    QueueItem* after = tail_;
    while (after != nullptr && after->priority < priority) after = after->prev;
    item->prev = after;
    item->next = after != nullptr ? after->next : head_;
    (item->next != nullptr ? item->next->prev : tail_) = item;
    (after != nullptr ? after->next : head_) = item;
    ++count_;
    return item;
  }
  void unlink(QueueItem* item) {
    (item->next != nullptr ? item->next->prev : tail_) = item->prev;
    (item->prev != nullptr ? item->prev->next : head_) = item->next;
    --count_;
  }
  QueueItem* firstWithKey(std::uint32_t key) const {
    QueueItem* item = head_;
    while (item != nullptr && item->key != key) item = item->next;
    return item;
  }
  QueueItem* firstUnmarked() const {
    QueueItem* item = head_;
    while (item != nullptr && item->marked) item = item->next;
    return item;
  }
  QueueItem* at(std::uint32_t position) const {
    QueueItem* item = head_;
    while (position-- > 0) item = item->next;
    return item;
  }
  QueueItem* head() const { return head_; }
  std::uint32_t count() const { return count_; }

 private:
  std::vector<std::unique_ptr<QueueItem>> items_;
  QueueItem* head_ = nullptr;
  QueueItem* tail_ = nullptr;
  std::uint32_t count_ = 0;
};

inline std::uint32_t Below(std::mt19937& rng, std::uint32_t n) {
  return static_cast<std::uint32_t>(rng() % n);
}
inline std::int32_t PriorityBelow(std::mt19937& rng, std::int32_t n) {
  return static_cast<std::int32_t>(Below(rng, static_cast<std::uint32_t>(n)));
}

}  // namespace prioq::testing

#endif  // PRIOQ_QUEUE_TEST_LIST_H_
