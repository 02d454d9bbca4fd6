// For the queue's unit tests: entries in a store of the test's own, linked
// into a list in queue order the way the queue links them, plain searches
// of it to check a unit against, and the storage's moves passed on to the
// unit under test.

#ifndef PRIOQ_QUEUE_TEST_LIST_H_
#define PRIOQ_QUEUE_TEST_LIST_H_

#include <climits>
#include <cstdint>
#include <functional>
#include <random>

#include "queue/entry_store.h"
#include "queue/queue_item.h"

namespace prioq::testing {

class TestList {
 public:
  TestList() = default;
  ~TestList() { takeReleased(); }
  TestList(const TestList&) = delete;
  TestList& operator=(const TestList&) = delete;

  EntryStore& store() { return store_; }
  QueueItem& operator[](EntryId id) { return store_[id]; }

  // A new entry, after the last one of the same or a higher priority.
  EntryId push(std::int32_t priority, std::uint32_t key = 0) {
    const EntryId item = store_.allocate(key, ++pushed_);
    QueueItem& entry = store_[item];
    entry.priority = priority;
    EntryId after = tail_;
    while (after != kNoEntry && store_[after].priority < priority) after = store_[after].prev;
    entry.prev = after;
    entry.next = after != kNoEntry ? store_[after].next : head_;
    (entry.next != kNoEntry ? store_[entry.next].prev : tail_) = item;
    (after != kNoEntry ? store_[after].next : head_) = item;
    ++count_;
    return item;
  }
  // Takes the entry out of the list and frees its slot.
  void unlink(EntryId item) {
    const QueueItem& entry = store_[item];
    (entry.next != kNoEntry ? store_[entry.next].prev : tail_) = entry.prev;
    (entry.prev != kNoEntry ? store_[entry.prev].next : head_) = entry.next;
    --count_;
    store_.release(item);
    takeReleased();
  }
  // Lets the store move every entry it would give back storage for, as the
  // queue's removals do a few at a time; `relocated` hears of each move
  // once the list's own links are right.
  void compact(const std::function<void(EntryId, EntryId)>& relocated) {
    const auto moved = [&](EntryId from, EntryId to) noexcept {
      const QueueItem& entry = store_[to];
      (entry.prev != kNoEntry ? store_[entry.prev].next : head_) = to;
      (entry.next != kNoEntry ? store_[entry.next].prev : tail_) = to;
      relocated(from, to);
    };
    store_.giveBackTop(UINT_MAX, moved);
    store_.shrinkFirstBlock(moved);
    takeReleased();
  }
  EntryId firstWithKey(std::uint32_t key) {
    EntryId item = head_;
    while (item != kNoEntry && store_[item].key != key) item = store_[item].next;
    return item;
  }
  EntryId firstUnmarked() {
    EntryId item = head_;
    while (item != kNoEntry && store_[item].marked) item = store_[item].next;
    return item;
  }
  EntryId at(std::uint32_t position) {
    EntryId item = head_;
    while (position-- > 0) item = store_[item].next;
    return item;
  }
  EntryId head() const { return head_; }
  std::uint32_t count() const { return count_; }

 private:
  void takeReleased() {
    void* blocks[EntryStore::kMostReleased];
    store_.takeReleased(blocks);
    for (void* block : blocks) std::free(block);
  }

  EntryStore store_;
  EntryId head_ = kNoEntry;
  EntryId tail_ = kNoEntry;
  std::uint32_t count_ = 0;
  std::uint32_t pushed_ = 0;
};

inline std::uint32_t Below(std::mt19937& rng, std::uint32_t n) {
  return static_cast<std::uint32_t>(rng() % n);
}
inline std::int32_t PriorityBelow(std::mt19937& rng, std::int32_t n) {
  return static_cast<std::int32_t>(Below(rng, static_cast<std::uint32_t>(n)));
}

}  // namespace prioq::testing

#endif  // PRIOQ_QUEUE_TEST_LIST_H_
