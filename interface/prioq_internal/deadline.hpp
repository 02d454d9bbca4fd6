// prioq_internal/deadline.hpp: when a wait of WaitingQueue gives up, and its
// sleep until then. Internal: a unit of the waiting queue, included by
// prioq_waiting.hpp; hosts use the timeouts of WaitingQueue.

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq_internal/deadline.hpp
// clang-format on
#include "require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_INTERNAL_DEADLINE_HPP_
#define PRIOQ_INTERFACE_PRIOQ_INTERNAL_DEADLINE_HPP_

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace prioq {

namespace detail {

// When a wait gives up: at a point in time of the steady clock, or never.
// A timeout beyond a billion seconds (about 31 years) is never: longer than
// any wait a host means, and the cut keeps the sum far from overflow.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  static Deadline Never() { return Deadline(true, Clock::time_point()); }

  // `timeout` from now, rounded up to the clock's tick; zero or less has
  // passed already.
  template <typename Rep, typename Period>
  static Deadline After(const std::chrono::duration<Rep, Period>& timeout) {
    if (timeout <= timeout.zero()) return Deadline(false, Clock::now());
    // Beyond the cut, never; below it, now plus the timeout stays centuries
    // inside the clock's range (some 292 years of nanoseconds).
    if (std::chrono::duration<double>(timeout).count() > 1e9) return Never();
    return Deadline(false, Clock::now() + std::chrono::ceil<Clock::duration>(timeout));
  }

  // Sleeps on `ready` until woken or the deadline; false, without
  // sleeping, when the deadline has passed already. `lock` holds the mutex
  // that `ready` is used with: a std::condition_variable and its
  // std::unique_lock<std::mutex>, or another pair with the same calls.
  template <typename ConditionVariable, typename Lock>
  bool Wait(ConditionVariable& ready, Lock& lock) const {
    if (never_) {
      ready.wait(lock);
      return true;
    }
    if (Clock::now() >= at_) return false;
    ready.wait_until(lock, at_);
    return true;
  }

 private:
  Deadline(bool never, Clock::time_point at) : never_(never), at_(at) {}
  bool never_;
  Clock::time_point at_;
};

}  // namespace detail

}  // namespace prioq

#endif  // PRIOQ_INTERFACE_PRIOQ_INTERNAL_DEADLINE_HPP_
