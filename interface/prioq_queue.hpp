// prioq_queue.hpp: Queue, an owning, move-only handle of one queue that
// gives it back to DeleteQueue, with typed results, for C++17 hosts (part
// of prioq.hpp).

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq_queue.hpp
// clang-format on
#include "prioq_internal/require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_QUEUE_HPP_
#define PRIOQ_INTERFACE_PRIOQ_QUEUE_HPP_

#include <cstdint>
#include <memory>
#include <utility>

#include "prioq.h"
#include "prioq_result.hpp"

namespace prioq {

struct CreatedQueue;

// Owns one queue and gives it back to DeleteQueue when it goes. Move-only.
// Each operation is the one of the same name in prioq.h, with the same
// contract and thread safety, and a typed result. A handle made from a
// Library keeps that library loaded while it lives.
//
// An empty handle (made by default, moved from, or from a failed Create)
// holds no queue; only get(), Delete(), the bool conversion and assignment
// may be used on it.
class Queue {
 public:
  Queue() noexcept = default;
  ~Queue() { Delete(); }
  Queue(Queue&& other) noexcept { Swap(other); }
  Queue& operator=(Queue&& other) noexcept {
    if (this != &other) {
      Delete();
      Swap(other);
    }
    return *this;
  }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Creates a queue with `create` and takes it over, to be given back to
  // `destroy`. With the library linked: Queue::Create(&CreateQueue,
  // &DeleteQueue). `keepLoaded`, if any, is held as long as the queue.
  static CreatedQueue Create(PFN_CREATE_QUEUE create, PFN_DELETE_QUEUE destroy,
                             std::shared_ptr<const void> keepLoaded = nullptr);

  explicit operator bool() const noexcept { return queue_ != nullptr; }
  CQueue* get() const noexcept { return queue_; }
  CQueue& operator*() const noexcept { return *queue_; }
  CQueue* operator->() const noexcept { return queue_; }

  // Gives the queue back to DeleteQueue now and leaves the handle empty.
  // Returns DeleteQueue's status; S_OK for an empty handle. As with
  // DeleteQueue, no other thread may be inside an operation on the queue.
  Status Delete() noexcept {
    if (queue_ == nullptr) return S_OK;
    CQueue* const queue = std::exchange(queue_, nullptr);
    const Status status = destroy_(queue);
    destroy_ = nullptr;
    keepLoaded_.reset();
    return status;
  }

  Status Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    return queue_->Push(key, value, priority);
  }
  Result Pop() { return detail::Pop(*queue_); }
  Result PopByKey(std::uint32_t key) { return detail::PopByKey(*queue_, key); }
  void SetMaxSize(std::uint32_t maxSize) { queue_->SetMaxSize(maxSize); }
  std::uint32_t GetMaxSize() { return queue_->GetMaxSize(); }
  bool IsEmpty() { return queue_->IsEmpty(); }
  Status RemoveByValue(std::uint32_t value) { return queue_->RemoveByValue(value); }
  Result MarkNext() { return detail::MarkNext(*queue_); }
  Result PopNextUnmarked() { return detail::PopNextUnmarked(*queue_); }
  Result PopByKeyIfUnmarked(std::uint32_t key) { return detail::PopByKeyIfUnmarked(*queue_, key); }
  void Close() { queue_->Close(); }

 private:
  Queue(CQueue* queue, PFN_DELETE_QUEUE destroy, std::shared_ptr<const void> keepLoaded) noexcept
      : queue_(queue), destroy_(destroy), keepLoaded_(std::move(keepLoaded)) {}

  void Swap(Queue& other) noexcept {
    std::swap(queue_, other.queue_);
    std::swap(destroy_, other.destroy_);
    keepLoaded_.swap(other.keepLoaded_);
  }

  CQueue* queue_ = nullptr;
  PFN_DELETE_QUEUE destroy_ = nullptr;
  std::shared_ptr<const void> keepLoaded_;
};

// CreateQueue's status and, when it is S_OK, the queue:
// `auto [status, queue] = Queue::Create(...)`.
struct CreatedQueue {
  Status status;
  Queue queue;
};

inline CreatedQueue Queue::Create(PFN_CREATE_QUEUE create, PFN_DELETE_QUEUE destroy,
                                  std::shared_ptr<const void> keepLoaded) {
  CQueue* queue = nullptr;
  const Status status = create(&queue);
  if (!status.ok()) return CreatedQueue{status, Queue()};
  return CreatedQueue{status, Queue(queue, destroy, std::move(keepLoaded))};
}

}  // namespace prioq

#endif  // PRIOQ_INTERFACE_PRIOQ_QUEUE_HPP_
