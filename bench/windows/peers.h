// The queues the Windows timing host compares, behind one small API, all
// keeping prioq's order: descending priority, then arrival (a 64-bit arrival
// number breaks ties in the heaps).
//
//   prioq   the DLL, through the entry points the host found with
//           GetProcAddress and the CQueue interface
//   mutex   std::priority_queue under one std::mutex (MinGW builds only:
//           the MSVC-ABI build has no C++ standard library)
//   cs      a binary heap under one CRITICAL_SECTION: std::priority_queue
//           in the MinGW builds, a textbook heap of our own in the MSVC-ABI
//           ones, its array on the process heap
//
// Every peer is made from the DLL's entry points, which only prioq uses, so
// that a workload makes each the same way; each answers false where an
// operation failed (an empty queue, a failed allocation), so that the host
// can tell a broken run from a slow one.

#ifndef PRIOQ_BENCH_WINDOWS_PEERS_H_
#define PRIOQ_BENCH_WINDOWS_PEERS_H_

#include <stddef.h>
#include <stdint.h>

#include "bench/windows/kernel32.h"
#include "prioq.h"

#if !defined(PRIOQ_FREESTANDING)
#include <mutex>
#include <queue>
#include <vector>
#endif

namespace prioq::bench {

struct EntryPoints {
  PFN_CREATE_QUEUE create;
  PFN_DELETE_QUEUE destroy;
};

class PrioqPeer {
 public:
  static constexpr const char* kName = "prioq";
  static constexpr bool kMarks = true;

  explicit PrioqPeer(const EntryPoints& library) : library_(library) {
    if (library_.create(&queue_) != S_OK) queue_ = nullptr;
  }
  ~PrioqPeer() {
    if (queue_ != nullptr) library_.destroy(queue_);
  }
  PrioqPeer(const PrioqPeer&) = delete;
  PrioqPeer& operator=(const PrioqPeer&) = delete;

  bool Ready() const { return queue_ != nullptr; }
  bool Push(uint32_t key, uint32_t value, int32_t priority) {
    return queue_->Push(key, value, priority) == S_OK;
  }
  bool Pop(uint32_t& value) { return queue_->Pop(&value) == S_OK; }
  bool MarkNext(uint32_t& value) { return queue_->MarkNext(&value) == S_OK; }
  bool RemoveByValue(uint32_t value) { return queue_->RemoveByValue(value) == S_OK; }

 private:
  EntryPoints library_;
  CQueue* queue_ = nullptr;
};

struct Item {
  int32_t priority;
  uint64_t arrival;
  uint32_t key;
  uint32_t value;
};

// "a is served after b": lower priority, or equal priority and later.
struct ServedAfter {
  bool operator()(const Item& a, const Item& b) const {
    return a.priority != b.priority ? a.priority < b.priority : a.arrival > b.arrival;
  }
};

// The textbook binary heap: the foremost entry at index 0, the children of
// i at 2i + 1 and 2i + 2, sifted up on a push and down on a pop; the array
// doubles as it fills, as a std::vector does.
class TextbookHeap {
 public:
  TextbookHeap() = default;
  ~TextbookHeap() {
    if (items_ != nullptr) HeapFree(GetProcessHeap(), 0, items_);
  }
  TextbookHeap(const TextbookHeap&) = delete;
  TextbookHeap& operator=(const TextbookHeap&) = delete;

  bool Empty() const { return size_ == 0; }
  const Item& Top() const { return items_[0]; }

  bool Push(const Item& item) {
    if (size_ == capacity_ && !Grow()) return false;
    size_t at = size_++;
    while (at > 0) {
      const size_t parent = (at - 1) / 2;
      if (!ServedAfter{}(items_[parent], item)) break;
      items_[at] = items_[parent];
      at = parent;
    }
    items_[at] = item;
    return true;
  }

  void Pop() {
    const Item last = items_[--size_];
    size_t at = 0;
    for (;;) {
      size_t child = 2 * at + 1;
      if (child >= size_) break;
      if (child + 1 < size_ && ServedAfter{}(items_[child], items_[child + 1])) ++child;
      if (!ServedAfter{}(last, items_[child])) break;
      items_[at] = items_[child];
      at = child;
    }
    if (size_ > 0) items_[at] = last;
  }

 private:
  bool Grow() {
    const size_t capacity = capacity_ == 0 ? 16 : 2 * capacity_;
    void* grown = items_ == nullptr
                      ? HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(Item))
                      : HeapReAlloc(GetProcessHeap(), 0, items_, capacity * sizeof(Item));
    if (grown == nullptr) return false;
    items_ = static_cast<Item*>(grown);
    capacity_ = capacity;
    return true;
  }

  Item* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class CriticalSectionLock {
 public:
  CriticalSectionLock() { InitializeCriticalSection(&section_); }
  ~CriticalSectionLock() { DeleteCriticalSection(&section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

  void lock() { EnterCriticalSection(&section_); }
  void unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

#if !defined(PRIOQ_FREESTANDING)

// std::priority_queue behind the textbook heap's API.
class StdHeap {
 public:
  bool Empty() const { return heap_.empty(); }
  const Item& Top() const { return heap_.top(); }
  bool Push(const Item& item) {
    heap_.push(item);
    return true;
  }
  void Pop() { heap_.pop(); }

 private:
  std::priority_queue<Item, std::vector<Item>, ServedAfter> heap_;
};

#endif

// A heap under one lock, taken for each operation.
template <typename Heap, typename Lock>
class LockedHeapPeer {
 public:
  static constexpr bool kMarks = false;

  explicit LockedHeapPeer(const EntryPoints&) {}
  LockedHeapPeer(const LockedHeapPeer&) = delete;
  LockedHeapPeer& operator=(const LockedHeapPeer&) = delete;

  bool Ready() const { return true; }
  bool Push(uint32_t key, uint32_t value, int32_t priority) {
    Guard guard(lock_);
    return heap_.Push(Item{priority, arrivals_++, key, value});
  }
  bool Pop(uint32_t& value) {
    Guard guard(lock_);
    if (heap_.Empty()) return false;
    value = heap_.Top().value;
    heap_.Pop();
    return true;
  }

 private:
  class Guard {
   public:
    explicit Guard(Lock& lock) : lock_(lock) { lock_.lock(); }
    ~Guard() { lock_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    Lock& lock_;
  };

  Lock lock_;
  Heap heap_;
  uint64_t arrivals_ = 0;
};

#if defined(PRIOQ_FREESTANDING)
struct CriticalSectionPeer : LockedHeapPeer<TextbookHeap, CriticalSectionLock> {
  using LockedHeapPeer::LockedHeapPeer;
  static constexpr const char* kName = "cs";
};
#else
struct CriticalSectionPeer : LockedHeapPeer<StdHeap, CriticalSectionLock> {
  using LockedHeapPeer::LockedHeapPeer;
  static constexpr const char* kName = "cs";
};
struct MutexPeer : LockedHeapPeer<StdHeap, std::mutex> {
  using LockedHeapPeer::LockedHeapPeer;
  static constexpr const char* kName = "mutex";
};
#endif

}  // namespace prioq::bench

#endif  // PRIOQ_BENCH_WINDOWS_PEERS_H_
