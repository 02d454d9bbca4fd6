// A queue for the model check: the interface over the sequential model
// (support/queue_model.h), each call under a lock of the checker's, as the
// library holds its own lock for each call. The checker orders every call
// against the waiting layer's accesses, as the library's lock does.

#ifndef PRIOQ_TESTS_SUPPORT_RELACY_QUEUE_H_
#define PRIOQ_TESTS_SUPPORT_RELACY_QUEUE_H_

#include <cstdint>

#include "prioq.h"
#include "support/queue_model.h"
#include "support/relacy.h"

namespace prioq::model_check {

class ModelQueue final : public CQueue {
 public:
  HRESULT Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) override {
    Locked locked(lock_);
    return model_.Push(key, value, priority);
  }
  HRESULT Pop(std::uint32_t* pValue) override {
    Locked locked(lock_);
    return model_.Pop(pValue);
  }
  HRESULT PopByKey(std::uint32_t key, std::uint32_t* pValue) override {
    Locked locked(lock_);
    return model_.PopByKey(key, pValue);
  }
  void SetMaxSize(std::uint32_t maxSize) override {
    Locked locked(lock_);
    model_.SetMaxSize(maxSize);
  }
  std::uint32_t GetMaxSize() override {
    Locked locked(lock_);
    return model_.GetMaxSize();
  }
  bool IsEmpty() override {
    Locked locked(lock_);
    return model_.IsEmpty();
  }
  HRESULT RemoveByValue(std::uint32_t value) override {
    Locked locked(lock_);
    return model_.RemoveByValue(value);
  }
  HRESULT MarkNext(std::uint32_t* pValue) override {
    Locked locked(lock_);
    return model_.MarkNext(pValue);
  }
  HRESULT PopNextUnmarked(std::uint32_t* pValue) override {
    Locked locked(lock_);
    return model_.PopNextUnmarked(pValue);
  }
  HRESULT PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) override {
    Locked locked(lock_);
    return model_.PopByKeyIfUnmarked(key, pValue);
  }
  void Close() override {
    Locked locked(lock_);
    model_.Close();
  }

 private:
  class Locked {
   public:
    explicit Locked(rl::mutex& lock) : lock_(lock) { lock_.lock(RL_INFO); }
    ~Locked() { lock_.unlock(RL_INFO); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    rl::mutex& lock_;
  };

  rl::mutex lock_;
  prioq::testing::QueueModel model_;
};

}  // namespace prioq::model_check

#endif  // PRIOQ_TESTS_SUPPORT_RELACY_QUEUE_H_
