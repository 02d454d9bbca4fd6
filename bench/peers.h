// The queues the benchmarks compare, behind one small API, all keeping the
// same order: descending priority, then arrival (a 64-bit arrival number
// breaks ties where a peer has no stable order of its own).
//
//   prioq        the library, through CreateQueue and the CQueue interface
//                (this build's, or another build's loaded by path)
//   std          std::priority_queue's algorithms on a vector, one mutex
//   tbb          oneTBB's concurrent_priority_queue
//   boost        Boost.Heap d_ary_heap with stable<true>, one mutex
//   boost-keyed  the same with mutable handles, indexed by key and value
//   indexed      what a careful engineer writes for prioq's whole contract:
//                a std::set in queue order, a second set of the unmarked
//                entries, hash maps from key and from value to the entries
//                that carry them in queue order, one mutex
//
// Keyed removal is offered where the peer can express it: std by a scan and
// a heap rebuild (the same first-match rule as prioq), boost-keyed through
// handles (unique keys and values assumed, as in the benchmarks), indexed
// with duplicates and marks as prioq has them.

#ifndef PRIOQ_BENCH_PEERS_H_
#define PRIOQ_BENCH_PEERS_H_

#include <oneapi/tbb/concurrent_priority_queue.h>

#include <algorithm>
#include <atomic>
#include <boost/heap/d_ary_heap.hpp>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "prioq.h"

namespace prioq::bench {

// The two functions a queue comes from and goes back to: this build's, or
// those of another build of the library loaded by path.
struct PrioqFunctions {
  PFN_CREATE_QUEUE create;
  PFN_DELETE_QUEUE destroy;
};

class PrioqPeer {
 public:
  static constexpr const char* kName = "prioq";

  PrioqPeer() : PrioqPeer(PrioqFunctions{&CreateQueue, &DeleteQueue}) {}
  explicit PrioqPeer(PrioqFunctions functions) : destroy_(functions.destroy) {
    if (functions.create(&queue_) != S_OK) std::abort();
  }
  ~PrioqPeer() { destroy_(queue_); }
  PrioqPeer(const PrioqPeer&) = delete;
  PrioqPeer& operator=(const PrioqPeer&) = delete;

  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    return queue_->Push(key, value, priority) == S_OK;
  }
  bool Pop(std::uint32_t& value) { return queue_->Pop(&value) == S_OK; }
  bool PopByKey(std::uint32_t key, std::uint32_t& value) {
    return queue_->PopByKey(key, &value) == S_OK;
  }
  bool RemoveByValue(std::uint32_t value) { return queue_->RemoveByValue(value) == S_OK; }
  bool MarkNext(std::uint32_t& value) { return queue_->MarkNext(&value) == S_OK; }
  bool PopNextUnmarked(std::uint32_t& value) { return queue_->PopNextUnmarked(&value) == S_OK; }
  CQueue& queue() { return *queue_; }

 private:
  PFN_DELETE_QUEUE destroy_;
  CQueue* queue_ = nullptr;
};

struct Item {
  std::int32_t priority;
  std::uint64_t arrival;
  std::uint32_t key;
  std::uint32_t value;
};

// "a is served after b": lower priority, or equal priority and later.
struct ServedAfter {
  bool operator()(const Item& a, const Item& b) const {
    return a.priority != b.priority ? a.priority < b.priority : a.arrival > b.arrival;
  }
};

// An Item padded to 64 bytes, the size of one of prioq's entries with its
// share of the run index in the hold shape before entries lived in storage
// of the queue's own: a heap of that size, in the hold rows, shows how much
// of a heap's lead is the size of its element.
struct PaddedItem : Item {
  char padding[64 - sizeof(Item)];
  PaddedItem() = default;
  explicit PaddedItem(const Item& item) : Item(item), padding{} {}
};
static_assert(sizeof(PaddedItem) == 64, "a cache line an element");

inline constexpr char kStdName[] = "std";
inline constexpr char kStdPaddedName[] = "std-padded";

// The same heap over elements of `Element`: Item itself, or an Item padded
// to another size, which shows what an element's size alone costs.
template <typename Element, const char* Name>
class BasicStdPeer {
 public:
  static constexpr const char* kName = Name;

  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    std::lock_guard<std::mutex> guard(mutex_);
    heap_.push_back(Element{Item{priority, arrivals_++, key, value}});
    std::push_heap(heap_.begin(), heap_.end(), ServedAfter{});
    return true;
  }
  bool Pop(std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (heap_.empty()) return false;
    std::pop_heap(heap_.begin(), heap_.end(), ServedAfter{});
    value = heap_.back().value;
    heap_.pop_back();
    return true;
  }
  bool PopByKey(std::uint32_t key, std::uint32_t& value) {
    return RemoveFirst([key](const Item& item) { return item.key == key; }, value);
  }
  bool RemoveByValue(std::uint32_t value) {
    std::uint32_t ignored = 0;
    return RemoveFirst([value](const Item& item) { return item.value == value; }, ignored);
  }

 private:
  // The match served first, as prioq's walk from the head finds it; then
  // the heap is rebuilt.
  template <typename Predicate>
  bool RemoveFirst(Predicate matches, std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto best = heap_.end();
    for (auto it = heap_.begin(); it != heap_.end(); ++it) {
      if (matches(*it) && (best == heap_.end() || ServedAfter{}(*best, *it))) best = it;
    }
    if (best == heap_.end()) return false;
    value = best->value;
    *best = heap_.back();
    heap_.pop_back();
    std::make_heap(heap_.begin(), heap_.end(), ServedAfter{});
    return true;
  }

  std::mutex mutex_;
  std::vector<Element> heap_;
  std::uint64_t arrivals_ = 0;
};

using StdPeer = BasicStdPeer<Item, kStdName>;
using PaddedStdPeer = BasicStdPeer<PaddedItem, kStdPaddedName>;

template <typename Allocator>
class BasicTbbPeer {
 public:
  static constexpr const char* kName = "tbb";

  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    // The arrival counter is the one shared word a stable order costs.
    queue_.push(Item{priority, arrivals_.fetch_add(1, std::memory_order_relaxed), key, value});
    return true;
  }
  bool Pop(std::uint32_t& value) {
    Item item;
    if (!queue_.try_pop(item)) return false;
    value = item.value;
    return true;
  }

 private:
  tbb::concurrent_priority_queue<Item, ServedAfter, Allocator> queue_;
  std::atomic<std::uint64_t> arrivals_{0};
};

using TbbPeer = BasicTbbPeer<tbb::cache_aligned_allocator<Item>>;

struct BoostItem {
  std::int32_t priority;
  std::uint32_t key;
  std::uint32_t value;
};

struct BoostLess {
  bool operator()(const BoostItem& a, const BoostItem& b) const { return a.priority < b.priority; }
};

template <bool Mutable>
using BoostHeap =
    boost::heap::d_ary_heap<BoostItem, boost::heap::arity<4>, boost::heap::stable<true>,
                            boost::heap::mutable_<Mutable>, boost::heap::compare<BoostLess>>;

class BoostPeer {
 public:
  static constexpr const char* kName = "boost";

  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    std::lock_guard<std::mutex> guard(mutex_);
    heap_.push(BoostItem{priority, key, value});
    return true;
  }
  bool Pop(std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (heap_.empty()) return false;
    value = heap_.top().value;
    heap_.pop();
    return true;
  }

 private:
  std::mutex mutex_;
  BoostHeap<false> heap_;
};

class BoostKeyedPeer {
 public:
  static constexpr const char* kName = "boost-keyed";

  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto handle = heap_.push(BoostItem{priority, key, value});
    byKey_[key] = handle;
    byValue_[value] = handle;
    return true;
  }
  bool Pop(std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (heap_.empty()) return false;
    const BoostItem top = heap_.top();
    heap_.pop();
    Forget(top);
    value = top.value;
    return true;
  }
  bool PopByKey(std::uint32_t key, std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return false;
    const BoostItem item = *found->second;
    heap_.erase(found->second);
    Forget(item);
    value = item.value;
    return true;
  }
  bool RemoveByValue(std::uint32_t value) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = byValue_.find(value);
    if (found == byValue_.end()) return false;
    const BoostItem item = *found->second;
    heap_.erase(found->second);
    Forget(item);
    return true;
  }

 private:
  using Heap = BoostHeap<true>;
  void Forget(const BoostItem& item) {
    byKey_.erase(item.key);
    byValue_.erase(item.value);
  }

  std::mutex mutex_;
  Heap heap_;
  std::unordered_map<std::uint32_t, Heap::handle_type> byKey_;
  std::unordered_map<std::uint32_t, Heap::handle_type> byValue_;
};

class IndexedPeer {
 public:
  static constexpr const char* kName = "indexed";

  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Item item{priority, arrivals_++, key, value};
    queue_.insert(item);
    unmarked_.insert(item);
    byKey_[key].insert(item);
    byValue_[value].insert(item);
    return true;
  }
  bool Pop(std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    return TakeFirst(queue_, value);
  }
  bool PopByKey(std::uint32_t key, std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = byKey_.find(key);
    return found != byKey_.end() && TakeFirst(found->second, value);
  }
  bool RemoveByValue(std::uint32_t value) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = byValue_.find(value);
    if (found == byValue_.end()) return false;
    Erase(*found->second.begin());
    return true;
  }
  bool MarkNext(std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (unmarked_.empty()) return false;
    value = unmarked_.begin()->value;
    unmarked_.erase(unmarked_.begin());
    return true;
  }
  bool PopNextUnmarked(std::uint32_t& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    return TakeFirst(unmarked_, value);
  }

 private:
  // Queue order: the entry served first is the least.
  struct ServedFirst {
    bool operator()(const Item& a, const Item& b) const { return ServedAfter{}(b, a); }
  };
  using Entries = std::set<Item, ServedFirst>;

  // Removes the first entry of `entries`, one of the sets, everywhere.
  bool TakeFirst(const Entries& entries, std::uint32_t& value) {
    if (entries.empty()) return false;
    const Item item = *entries.begin();  // a copy: Erase empties the sets
    Erase(item);
    value = item.value;
    return true;
  }
  void Erase(const Item item) {
    queue_.erase(item);
    unmarked_.erase(item);
    Forget(byKey_, item.key, item);
    Forget(byValue_, item.value, item);
  }
  static void Forget(std::unordered_map<std::uint32_t, Entries>& index, std::uint32_t word,
                     const Item& item) {
    const auto found = index.find(word);
    found->second.erase(item);
    if (found->second.empty()) index.erase(found);
  }

  std::mutex mutex_;
  Entries queue_;
  Entries unmarked_;
  std::unordered_map<std::uint32_t, Entries> byKey_;
  std::unordered_map<std::uint32_t, Entries> byValue_;
  std::uint64_t arrivals_ = 0;
};

}  // namespace prioq::bench

#endif  // PRIOQ_BENCH_PEERS_H_
