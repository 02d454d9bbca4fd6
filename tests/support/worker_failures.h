// Failures seen on worker threads, reported by the main thread after join.
//
// A fatal GoogleTest assertion inside a worker only returns from the
// worker: the others, still waiting for that worker's entries or for room it
// would have made, wait until the test times out. So workers use no
// assertions. A worker that sees something wrong records why and
// returns; the first record also raises a stop flag that every retry loop
// checks, so that every other worker returns at once. After join, the main
// thread asserts that nothing was recorded.

#ifndef PRIOQ_TESTS_SUPPORT_WORKER_FAILURES_H_
#define PRIOQ_TESTS_SUPPORT_WORKER_FAILURES_H_

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "prioq.h"

namespace prioq::testing {

class WorkerFailures {
 public:
  // Keeps `message` for the main thread and tells every worker to stop.
  // Thread-safe.
  void Record(std::string message) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      messages_.push_back(std::move(message));
    }
    stop_.store(true);
  }

  // True once any worker has recorded a failure; every retry loop ends when
  // it is. Thread-safe.
  bool StopRequested() const { return stop_.load(); }

  // Call after every worker has been joined: success, or each recorded
  // message on a line of its own.
  ::testing::AssertionResult NoneRecorded() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (messages_.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << messages_.size() << " worker failure(s):";
    for (const std::string& message : messages_) result << "\n  " << message;
    return result;
  }

 private:
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

// A status as it reads in a failure message: "0x800402BD".
inline std::string StatusText(HRESULT status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_WORKER_FAILURES_H_
