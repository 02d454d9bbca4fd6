// The waiting queue's deadline (prioq_internal/deadline.hpp): a timeout of
// zero or less has passed already, a positive one (integral, fractional,
// double) is slept out in full, one beyond a billion seconds (about 31
// years) is never, and never sleeps until woken.
// Durations here bound waits from below only; no test asserts speed. A wait
// that only a fault would leave asleep runs under a watchdog that fails the
// test within seconds (support/watchdog.h).

#include "prioq_internal/deadline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/watchdog.h"

namespace prioq::testing {
namespace {

using detail::Deadline;
using Clock = Deadline::Clock;
using std::chrono::milliseconds;

// A condition variable to sleep on, and a watchdog that wakes its sleepers
// for good when the test is stuck.
class Bed {
 public:
  Bed()
      : dog_([this] { Rescue(); }, Watchdog::kBudget,
             [this] { return std::string(rescued_ ? "rescued" : "not rescued"); }) {}

  Watchdog& dog() { return dog_; }
  std::mutex& mutex() { return mutex_; }
  std::condition_variable& ready() { return ready_; }
  bool rescued() const { return rescued_.load(); }

  // Calls Wait on `deadline` until it says the deadline has passed, as a
  // waiter that is never served does; returns how often it slept.
  int SleepsUntilPassed(const Deadline& deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    int sleeps = 0;
    while (!rescued_ && deadline.Wait(ready_, lock)) ++sleeps;
    return sleeps;
  }

 private:
  void Rescue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rescued_.store(true);
    }
    ready_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::atomic<bool> rescued_{false};
  Watchdog dog_;  // last: it watches the members above
};

TEST(DeadlineTest, ATimeoutOfZeroOrLessHasPassedAlready) {
  const std::vector<std::pair<const char*, Deadline>> cases = {
      {"0 ms", Deadline::After(milliseconds(0))},
      {"-1 ms", Deadline::After(milliseconds(-1))},
      {"-1 h", Deadline::After(std::chrono::hours(-1))},
      {"-0.5 s as double", Deadline::After(std::chrono::duration<double>(-0.5))},
      {"most negative", Deadline::After(std::chrono::nanoseconds::min())},
  };
  Bed bed;
  for (const auto& [name, deadline] : cases) {
    SCOPED_TRACE(name);
    // Nobody wakes this sleeper: sleeping at all would be caught by the
    // watchdog.
    EXPECT_EQ(bed.SleepsUntilPassed(deadline), 0);
  }
  EXPECT_FALSE(bed.rescued());
}

TEST(DeadlineTest, APositiveTimeoutIsSleptOutInFull) {
  struct Case {
    const char* name;
    std::function<Deadline()> make;
    Clock::duration timeout;
  };
  const Case cases[] = {
      {"20 ms", [] { return Deadline::After(milliseconds(20)); }, milliseconds(20)},
      {"20500 us", [] { return Deadline::After(std::chrono::microseconds(20500)); },
       std::chrono::microseconds(20500)},
      {"0.0205 s as double", [] { return Deadline::After(std::chrono::duration<double>(0.0205)); },
       std::chrono::microseconds(20500)},
      {"a third of a second",
       [] { return Deadline::After(std::chrono::duration<long long, std::ratio<1, 3>>(1)); },
       milliseconds(333)},
  };
  Bed bed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point start = Clock::now();
    const Deadline deadline = c.make();
    EXPECT_GE(bed.SleepsUntilPassed(deadline), 1);
    EXPECT_GE(Clock::now() - start, c.timeout);
  }
  EXPECT_FALSE(bed.rescued());
}

// Woken from another thread until `sleeps` Waits on `deadline` have
// returned: every one says it slept (true); none says the deadline passed.
void ExpectOnlyWokenUp(Bed& bed, const Deadline& deadline, int sleeps) {
  std::atomic<bool> done{false};
  std::thread waker([&] {
    while (!done.load()) {
      bed.ready().notify_all();
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  {
    std::unique_lock<std::mutex> lock(bed.mutex());
    for (int sleep = 0; sleep < sleeps; ++sleep) EXPECT_TRUE(deadline.Wait(bed.ready(), lock));
  }
  done.store(true);
  waker.join();
}

// Stands in for a condition variable and says how Wait slept on it: without
// a deadline, or until which point in time. Neither call sleeps.
struct RecordingReady {
  enum class Sleep { kNone, kUntimed, kUntil };
  Sleep sleep = Sleep::kNone;
  Clock::time_point until;

  template <typename Lock>
  void wait(Lock&) {
    sleep = Sleep::kUntimed;
  }
  template <typename Lock>
  std::cv_status wait_until(Lock&, Clock::time_point at) {
    sleep = Sleep::kUntil;
    until = at;
    return std::cv_status::timeout;
  }
};

TEST(DeadlineTest, ATimeoutBeyondABillionSecondsIsNeverAndOneBelowIsTimed) {
  using std::chrono::hours;
  using Years = std::chrono::duration<long long, std::ratio<365 * 24 * 3600>>;
  struct Case {
    const char* name;
    std::function<Deadline()> make;
    Clock::duration timeout;  // zero: never
  };
  const Case cases[] = {
      {"hours::max()", [] { return Deadline::After(hours::max()); }, {}},
      {"seconds::max()", [] { return Deadline::After(std::chrono::seconds::max()); }, {}},
      {"nanoseconds::max()", [] { return Deadline::After(std::chrono::nanoseconds::max()); }, {}},
      {"1e300 s as double",
       [] { return Deadline::After(std::chrono::duration<double>(1e300)); },
       {}},
      // Both sides of the cut, far from where the sum could overflow.
      {"40 years", [] { return Deadline::After(Years(40)); }, {}},
      {"1e9 s + 1 s", [] { return Deadline::After(std::chrono::seconds(1000000001)); }, {}},
      {"1e9 s", [] { return Deadline::After(std::chrono::seconds(1000000000)); },
       std::chrono::seconds(1000000000)},
      {"30 years", [] { return Deadline::After(Years(30)); }, Years(30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point before = Clock::now();
    const Deadline deadline = c.make();
    const Clock::time_point after = Clock::now();
    RecordingReady ready;
    int lock = 0;
    EXPECT_TRUE(deadline.Wait(ready, lock));
    if (c.timeout == Clock::duration::zero()) {
      EXPECT_EQ(ready.sleep, RecordingReady::Sleep::kUntimed);
    } else {
      ASSERT_EQ(ready.sleep, RecordingReady::Sleep::kUntil);
      EXPECT_GE(ready.until, before + c.timeout);
      EXPECT_LE(ready.until, after + c.timeout);
    }
  }
}

TEST(DeadlineTest, NeverSleepsUntilWoken) {
  Bed bed;
  std::atomic<bool> returned{false};
  std::atomic<bool> woken{false};
  std::thread sleeper([&] {
    std::unique_lock<std::mutex> lock(bed.mutex());
    woken.store(Deadline::Never().Wait(bed.ready(), lock));
    returned.store(true);
  });
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(returned.load()) << "a wait without a deadline returned unwoken";
  bed.dog().Until(
      [&] {
        bed.ready().notify_all();
        return returned.load();
      },
      "the sleeper to return once woken");
  sleeper.join();
  EXPECT_TRUE(woken.load());
  ExpectOnlyWokenUp(bed, Deadline::Never(), 3);
  EXPECT_FALSE(bed.rescued());
}

}  // namespace
}  // namespace prioq::testing
