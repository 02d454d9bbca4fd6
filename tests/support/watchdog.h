// A watchdog for tests whose threads wait without a timeout.
//
// A lost wakeup shows as a thread asleep for good. Rather than give every
// wait a long timeout (after which a waiter whose wakeup was lost tries
// again, succeeds late and hides the fault), waits run untimed and the
// watchdog bounds the whole test: each thread says what it is doing, and a
// test that is not done within its budget fails by an assertion that lists
// what every thread was doing and what the waiting queue held, and is then
// rescued by closing the queue, which releases every waiter so that the
// threads can be joined. (Tests of the waiting queue's own units give the
// watchdog a rescue and a report of their own.) Should even that not free
// them, the process ends with the same report instead of hanging.
//
// The main thread waits for a state with Until(), which polls; polling is
// the test's business, not the queue's.

#ifndef PRIOQ_TESTS_SUPPORT_WATCHDOG_H_
#define PRIOQ_TESTS_SUPPORT_WATCHDOG_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "prioq_waiting.hpp"

namespace prioq::testing {

// What each thread of a test is doing, for the watchdog's report.
class Activity {
 public:
  // A new slot for a thread named `name`; returns its number.
  std::size_t Enrol(std::string name) {
    std::lock_guard<std::mutex> guard(mutex_);
    slots_.push_back(Slot{std::move(name), "starting", Clock::now()});
    return slots_.size() - 1;
  }
  void Say(std::size_t slot, std::string doing) {
    std::lock_guard<std::mutex> guard(mutex_);
    slots_[slot].doing = std::move(doing);
    slots_[slot].since = Clock::now();
  }
  std::string Report() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::ostringstream out;
    const Clock::time_point now = Clock::now();
    for (const Slot& slot : slots_) {
      out << "\n  " << slot.name << ": " << slot.doing << " (for "
          << std::chrono::duration_cast<std::chrono::milliseconds>(now - slot.since).count()
          << " ms)";
    }
    return out.str();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Slot {
    std::string name;
    std::string doing;
    Clock::time_point since;
  };
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
};

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a test may take before it counts as stuck: seconds, never a
  // "forever" that would let a waiter whose wakeup was lost succeed late.
  static constexpr std::chrono::seconds kBudget{5};
  // How long the threads have to end once the watchdog has rescued them,
  // before it gives up on the whole program.
  static constexpr std::chrono::seconds kRescueGrace{10};

  // Watches `waiting` for `budget`; `describe` adds what the test knows of
  // the queue's contents to the report.
  explicit Watchdog(WaitingQueue& waiting, std::chrono::milliseconds budget = kBudget,
                    std::function<std::string()> describe = nullptr)
      : Watchdog([&waiting] { waiting.Close(); }, budget,
                 [&waiting, describe = std::move(describe)] {
                   return Describe(waiting) + (describe ? "; " + describe() : std::string());
                 }) {}

  // Watches threads for `budget`; `rescue` releases every one of them when
  // it runs out, `describe` says what they wait on.
  Watchdog(std::function<void()> rescue, std::chrono::milliseconds budget,
           std::function<std::string()> describe)
      : rescue_(std::move(rescue)),
        describe_(std::move(describe)),
        deadline_(Clock::now() + budget),
        thread_([this] { Watch(); }) {}

  // Disarms the watchdog; the test's threads must be joined by now.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  Activity& activity() { return activity_; }

  // True once the budget ran out (the threads are then rescued).
  bool Fired() const { return fired_.load(); }

  // Polls `condition` until it holds (true) or the watchdog fires (false,
  // and the test has failed, saying `what` was awaited).
  bool Until(const std::function<bool()>& condition, const std::string& what) {
    while (!condition()) {
      if (Fired()) {
        ADD_FAILURE() << "never came: " << what;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // Holds the budget back by `more` from now: for tests that are still
  // making progress and only must not stall.
  void Extend(std::chrono::milliseconds more) {
    std::lock_guard<std::mutex> guard(mutex_);
    deadline_ = Clock::now() + more;
    changed_.notify_all();
  }

  // The report: what the threads wait on (for a waiting queue, the waiters
  // it counts and what the test says it holds) and every thread.
  std::string Report() { return describe_() + "; threads:" + activity_.Report(); }

 private:
  static std::string Describe(WaitingQueue& waiting) {
    std::ostringstream out;
    const WaitingQueue::Waiters waiters = waiting.Waiting();
    out << "waiting: " << waiters.forEntry << " for an entry, " << waiters.forUnmarked
        << " for an unmarked entry, " << waiters.forRoom << " for room; queue "
        << (waiting.IsEmpty() ? "empty" : "not empty");
    return out.str();
  }

  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_ && Clock::now() < deadline_) changed_.wait_until(lock, deadline_);
    if (done_) return;
    lock.unlock();
    const std::string report = Report();
    fired_.store(true);
    ADD_FAILURE() << "watchdog: the test is stuck; " << report;
    rescue_();  // releases every waiter, so that the test can end
    lock.lock();
    if (changed_.wait_for(lock, kRescueGrace, [&] { return done_; })) return;
    std::fprintf(stderr, "watchdog: still stuck after the rescue, giving up; %s\n",
                 Report().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }

  std::function<void()> rescue_;
  std::function<std::string()> describe_;
  Activity activity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  Clock::time_point deadline_;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_WATCHDOG_H_
