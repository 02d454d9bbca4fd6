// prioq_deadline.hpp: when a wait of WaitingQueue gives up, and its sleep
// until then (part of prioq.hpp, included by prioq_waiting.hpp). A unit of
// the waiting queue, in detail: hosts use the timeouts of WaitingQueue.

// Older standards are refused here, with one message that ends the build,
// instead of failing deep inside the header. MSVC keeps __cplusplus at
// 199711L unless told otherwise (/Zc:__cplusplus) and gives the standard in
// _MSVC_LANG.
#if defined(_MSVC_LANG)
#define PRIOQ_HPP_LANGUAGE _MSVC_LANG
#elif defined(__cplusplus)
#define PRIOQ_HPP_LANGUAGE __cplusplus
#else
#define PRIOQ_HPP_LANGUAGE 0L
#endif
#if PRIOQ_HPP_LANGUAGE < 201703L
#if defined(_MSC_VER) && !defined(__clang__)
#error "prioq_deadline.hpp needs C++17 or later (/std:c++17); older C++ and C use prioq.h"
#else
// GCC and clang go on after #error, into the host's own code, with an error
// wherever it names prioq; a missing include ends the build at once, its
// name the one message (MSVC's #error ends it too).
#include <prioq_deadline.hpp needs C++17 or later (-std=c++17), older C++ and C use prioq.h>
#endif
#endif

#if !defined(PRIOQ_INTERFACE_PRIOQ_DEADLINE_HPP_) && PRIOQ_HPP_LANGUAGE >= 201703L
#define PRIOQ_INTERFACE_PRIOQ_DEADLINE_HPP_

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

#endif  // PRIOQ_INTERFACE_PRIOQ_DEADLINE_HPP_
