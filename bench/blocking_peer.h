// The blocking priority queue a host writes for itself when it needs
// consumers that sleep while the queue is empty and producers that sleep
// while it is full: a priority queue under one std::mutex, with one
// condition variable for "not empty" and one for "not full". The waiting
// benchmark holds prioq::WaitingQueue against it twice over: with
// std::priority_queue inside ("blocking"), and with a prioq queue inside
// in its place ("blocking-prioq"), as a host that does not use the waiting
// layer wraps the library. The second tells the waiting layer's share of
// WaitingQueue's time from the queue's own: it and WaitingQueue make the
// same calls on a prioq queue, and only the way they wait differs.
//
// Both keep prioq's order (descending priority, then arrival) and its
// answers: Push waits while full and fails once closed, Pop waits while
// empty and fails once closed and empty.

#ifndef PRIOQ_BENCH_BLOCKING_PEER_H_
#define PRIOQ_BENCH_BLOCKING_PEER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

#include "prioq_queue.hpp"

namespace prioq::bench {

// `Store` holds the entries; the peer's mutex guards it, so it needs no
// lock of its own. It has Push(key, value, priority), Pop() returning the
// value of the entry served first, and size().
template <typename Store>
class BasicBlockingPeer {
 public:
  static constexpr const char* kName = Store::kName;

  explicit BasicBlockingPeer(std::uint32_t limit) : limit_(limit) {}

  // Waits while the queue is full; false once it is closed.
  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      notFull_.wait(lock, [&] { return closed_ || store_.size() < limit_; });
      if (closed_) return false;
      store_.Push(key, value, priority);
    }
    notEmpty_.notify_one();
    return true;
  }

  // Waits while the queue is empty and open; false once it is closed and
  // empty.
  bool Pop(std::uint32_t& value) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      notEmpty_.wait(lock, [&] { return closed_ || store_.size() != 0; });
      if (store_.size() == 0) return false;
      value = store_.Pop();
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
  const std::uint32_t limit_;
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  Store store_;
  bool closed_ = false;
};

// std::priority_queue, with an arrival count for the order of equal
// priorities.
class HeapStore {
 public:
  static constexpr const char* kName = "blocking";

  void Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    heap_.push(Entry{priority, arrivals_++, key, value});
  }
  std::uint32_t Pop() {
    const std::uint32_t value = heap_.top().value;
    heap_.pop();
    return value;
  }
  std::size_t size() const { return heap_.size(); }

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

  std::priority_queue<Entry, std::vector<Entry>, ServedAfter> heap_;
  std::uint64_t arrivals_ = 0;
};

// A prioq queue without a limit of its own (the peer keeps the limit),
// owned as a host owns one (prioq::Queue), and its size, which the peer's
// lock keeps true, so that waiting needs no call into the library.
class PrioqStore {
 public:
  static constexpr const char* kName = "blocking-prioq";

  void Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    if (!queue_.Push(key, value, priority).ok()) std::abort();
    ++size_;
  }
  std::uint32_t Pop() {
    const Result result = queue_.Pop();
    if (!result) std::abort();
    --size_;
    return *result.value;
  }
  std::size_t size() const { return size_; }

 private:
  static Queue Create() {
    CreatedQueue created = Queue::Create(&CreateQueue, &DeleteQueue);
    if (!created.status.ok()) std::abort();
    return std::move(created.queue);
  }

  Queue queue_ = Create();
  std::size_t size_ = 0;
};

using BlockingPeer = BasicBlockingPeer<HeapStore>;
using BlockingPrioqPeer = BasicBlockingPeer<PrioqStore>;

}  // namespace prioq::bench

#endif  // PRIOQ_BENCH_BLOCKING_PEER_H_
