// The blocking priority queue a host writes for itself when it needs
// consumers that sleep while the queue is empty and producers that sleep
// while it is full: std::priority_queue under one std::mutex, with one
// condition variable for "not empty" and one for "not full". The waiting
// benchmark holds prioq::WaitingQueue against it.
//
// It keeps prioq's order (descending priority, then arrival) and its
// answers: Push waits while full and fails once closed, Pop waits while
// empty and fails once closed and empty.

#ifndef PRIOQ_BENCH_BLOCKING_PEER_H_
#define PRIOQ_BENCH_BLOCKING_PEER_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <vector>

namespace prioq::bench {

class BlockingPeer {
 public:
  static constexpr const char* kName = "blocking";

  explicit BlockingPeer(std::uint32_t limit) : limit_(limit) {}

  // Waits while the queue is full; false once it is closed.
  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      notFull_.wait(lock, [&] { return closed_ || heap_.size() < limit_; });
      if (closed_) return false;
      heap_.push(Entry{priority, arrivals_++, key, value});
    }
    notEmpty_.notify_one();
    return true;
  }

  // Waits while the queue is empty and open; false once it is closed and
  // empty.
  bool Pop(std::uint32_t& value) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      notEmpty_.wait(lock, [&] { return closed_ || !heap_.empty(); });
      if (heap_.empty()) return false;
      value = heap_.top().value;
      heap_.pop();
    }
    notFull_.notify_one();
    return true;
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

 private:
  struct Entry {
    std::int32_t priority;
    std::uint64_t arrival;
    std::uint32_t key;
    std::uint32_t value;
  };
  // "a is served after b": lower priority, or equal priority and later.
  struct ServedAfter {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.priority != b.priority ? a.priority < b.priority : a.arrival > b.arrival;
    }
  };

  const std::uint32_t limit_;
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::priority_queue<Entry, std::vector<Entry>, ServedAfter> heap_;
  std::uint64_t arrivals_ = 0;
  bool closed_ = false;
};

}  // namespace prioq::bench

#endif  // PRIOQ_BENCH_BLOCKING_PEER_H_
