// The sleeping primitive of the waiting queue (prioq_internal/sleepers.hpp): a
// wakeup sent between a waiter's announcement and its sleep is not slept
// through, one wakeup is on its way per kind and the waiter that clears it
// is told so, a change wakes its own kind first and else the other one, and
// WakeAll reaches every waiter announced; a waiter that leaves before
// WakeAll has the mutex leaves no wakeup marked as on its way (made
// deterministic by a mutex that lets the test step in before it is taken),
// and a waiter woken in a race with its sleep is always released. Sleeps
// are untimed, under a watchdog that fails the test within seconds
// (support/watchdog.h).

#include "prioq_internal/sleepers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/watchdog.h"

namespace prioq::testing {
namespace {

using detail::Deadline;
using detail::Sleepers;

// Sleepers of two kinds, as a waiting queue has them (the second falls
// back on the first), their mutex, and a watchdog that releases every
// sleeper for good when the test is stuck.
class Fixture {
 public:
  Fixture() : dog_([this] { Rescue(); }, Watchdog::kBudget, [this] { return Describe(); }) {}

  Watchdog& dog() { return dog_; }
  std::mutex& mutex() { return mutex_; }
  Sleepers& entry() { return entry_; }
  Sleepers& unmarked() { return unmarked_; }

  // One waiter's sleep, as the waiting queue makes it: announced, then,
  // under the mutex, asleep until woken unless a wakeup came in between;
  // then it leaves. `between` runs after the announcement. Returns whether
  // it cleared the wakeup on its way.
  template <typename Between>
  bool SleepOnce(Sleepers& sleepers, Between between) {
    const std::uint32_t seen = sleepers.Announce();
    between();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!rescued_) sleepers.Sleep(lock, seen, Deadline::Never());
    return sleepers.Leave();
  }
  bool SleepOnce(Sleepers& sleepers) {
    return SleepOnce(sleepers, [] {});
  }

  // The wakeups sent to `sleepers` so far.
  static std::uint32_t WakeupsSent(Sleepers& sleepers, std::mutex& mutex) {
    const std::uint32_t sent = sleepers.Announce();
    std::lock_guard<std::mutex> lock(mutex);
    sleepers.Leave();
    return sent;
  }

 private:
  void Rescue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rescued_ = true;
    }
    entry_.NotifyAll();
    unmarked_.NotifyAll();
  }
  std::string Describe() {
    return "announced: " + std::to_string(entry_.Announced()) + " for an entry, " +
           std::to_string(unmarked_.Announced()) + " for an unmarked entry";
  }

  std::mutex mutex_;
  bool rescued_ = false;  // under mutex_
  Sleepers entry_;
  Sleepers unmarked_{&entry_};
  Watchdog dog_;  // last: it watches the members above
};

TEST(SleepersTest, AWakeupSentAfterTheAnnouncementIsNotSleptThrough) {
  Fixture fixture;
  Sleepers& sleepers = fixture.entry();
  const std::uint32_t before = Fixture::WakeupsSent(sleepers, fixture.mutex());
  // The wakeup comes between the announcement and the sleep, from this very
  // thread: a sleep now would never end.
  const bool cleared =
      fixture.SleepOnce(sleepers, [&] { EXPECT_EQ(sleepers.WakeOne(fixture.mutex()), &sleepers); });
  EXPECT_TRUE(cleared) << "the waiter that clears the wakeup is told so";
  EXPECT_FALSE(fixture.dog().Fired());
  EXPECT_EQ(Fixture::WakeupsSent(sleepers, fixture.mutex()), before + 1);
  EXPECT_EQ(sleepers.Announced(), 0u);
  EXPECT_FALSE(sleepers.Wakeable());
}

TEST(SleepersTest, NobodyAnnouncedIsNobodyWoken) {
  Fixture fixture;
  Sleepers& sleepers = fixture.entry();
  const std::uint32_t before = Fixture::WakeupsSent(sleepers, fixture.mutex());
  EXPECT_EQ(sleepers.WakeOne(fixture.mutex()), nullptr);
  EXPECT_EQ(fixture.unmarked().WakeOne(fixture.mutex(), &sleepers), nullptr);
  sleepers.WakeAll(fixture.mutex());
  EXPECT_EQ(Fixture::WakeupsSent(sleepers, fixture.mutex()), before);
  // No wakeup left on its way for a later waiter to clear.
  sleepers.Announce();
  std::lock_guard<std::mutex> lock(fixture.mutex());
  EXPECT_FALSE(sleepers.Leave());
}

TEST(SleepersTest, OneWakeupIsOnItsWayPerKindUntilAWaiterClearsIt) {
  Fixture fixture;
  Sleepers& sleepers = fixture.entry();
  std::mutex& mutex = fixture.mutex();
  const std::uint32_t before = Fixture::WakeupsSent(sleepers, mutex);
  sleepers.Announce();
  sleepers.Announce();  // two waiters
  EXPECT_TRUE(sleepers.Wakeable());
  EXPECT_EQ(sleepers.WakeOne(mutex), &sleepers);
  EXPECT_FALSE(sleepers.Wakeable());
  EXPECT_EQ(sleepers.WakeOne(mutex), nullptr) << "a second wakeup while one is on its way";
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(sleepers.Leave());  // the first waiter clears it
  }
  EXPECT_EQ(sleepers.Announced(), 1u);
  EXPECT_TRUE(sleepers.Wakeable());
  EXPECT_EQ(sleepers.WakeOne(mutex), &sleepers);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(sleepers.Leave());
  }
  EXPECT_EQ(Fixture::WakeupsSent(sleepers, mutex), before + 2);
}

TEST(SleepersTest, AChangeWakesItsOwnKindFirstAndElseTheOther) {
  Fixture fixture;
  Sleepers& entry = fixture.entry();
  Sleepers& unmarked = fixture.unmarked();
  std::mutex& mutex = fixture.mutex();
  EXPECT_EQ(unmarked.fallback(), &entry);
  EXPECT_EQ(entry.fallback(), nullptr);

  entry.Announce();
  EXPECT_EQ(unmarked.WakeOne(mutex), nullptr) << "none of its kind, and no other given";
  EXPECT_EQ(unmarked.WakeOne(mutex, &entry), &entry) << "none of its kind: the other";
  EXPECT_EQ(unmarked.WakeOne(mutex, &entry), nullptr) << "the other's wakeup is on its way";

  unmarked.Announce();
  EXPECT_EQ(unmarked.WakeOne(mutex, &entry), &unmarked) << "its own kind first";
  unmarked.Announce();
  EXPECT_EQ(unmarked.WakeOne(mutex, &entry), nullptr)
      << "its own kind's wakeup on its way: not the other instead";
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(entry.Leave());
  EXPECT_TRUE(unmarked.Leave());
  EXPECT_FALSE(unmarked.Leave());
}

TEST(SleepersTest, WakeAllReachesEveryWaiterAnnounced) {
  Fixture fixture;
  Sleepers& sleepers = fixture.entry();
  constexpr std::uint32_t kWaiters = 4;
  std::atomic<int> cleared{0};
  std::vector<std::thread> waiters;
  for (std::uint32_t i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      Activity& activity = fixture.dog().activity();
      const std::size_t slot = activity.Enrol("waiter " + std::to_string(i));
      activity.Say(slot, "asleep");
      if (fixture.SleepOnce(sleepers)) cleared.fetch_add(1);
      activity.Say(slot, "done");
    });
  }
  fixture.dog().Until([&] { return sleepers.Announced() == kWaiters; }, "every waiter announced");
  sleepers.WakeAll(fixture.mutex());
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_FALSE(fixture.dog().Fired());
  EXPECT_EQ(cleared.load(), 1) << "one wakeup on its way, cleared once";
  EXPECT_EQ(sleepers.Announced(), 0u);
}

// Sleepers whose mutex runs a step of the test once, just before it is next
// taken: another thread's move, put in the gap between a look without the
// mutex and the mutex.
struct GapSync {
  class Mutex {
   public:
    void BeforeNextLock(std::function<void()> step) { step_ = std::move(step); }
    void lock() {
      if (step_) std::exchange(step_, nullptr)();
      mutex_.lock();
    }
    void unlock() { mutex_.unlock(); }
    std::mutex& inner() { return mutex_; }

   private:
    std::function<void()> step_;
    std::mutex mutex_;
  };
  using ConditionVariable = std::condition_variable_any;
  template <typename T>
  using Atomic = std::atomic<T>;
};

// WakeAll counts a waiter without the mutex, and the waiter leaves before
// WakeAll has the mutex (a Push that tries once, or one whose retry went
// through): no wakeup may be left marked as on its way, with nobody to
// clear it, or every later wake of this kind would do nothing.
TEST(SleepersTest, AWaiterGoneBeforeWakeAllHasTheMutexLeavesNoWakeupOnItsWay) {
  GapSync::Mutex mutex;
  detail::BasicSleepers<GapSync> room;
  room.Announce();
  mutex.BeforeNextLock([&] {
    std::lock_guard<std::mutex> lock(mutex.inner());
    EXPECT_FALSE(room.Leave());
  });
  EXPECT_FALSE(room.WakeAll(mutex)) << "nobody is left to wake";
  room.Announce();  // a Push that will sleep
  EXPECT_TRUE(room.Wakeable()) << "a wakeup marked as on its way that nobody will clear";
  EXPECT_EQ(room.WakeOne(mutex), &room) << "a removal's wakeup must reach the sleeper";
  std::lock_guard<std::mutex> lock(mutex.inner());
  EXPECT_TRUE(room.Leave());
}

// A waiter and a waker, round after round: the waker wakes the waiter as
// soon as it has announced itself, so that the wakeup comes now before the
// sleep, now during it. Every round's waiter must be released.
TEST(SleepersTest, EveryWaiterWokenInARaceWithItsSleepIsReleased) {
  Fixture fixture;
  Sleepers& sleepers = fixture.entry();
  constexpr int kRounds = 300;
  std::atomic<int> rounds{0};
  std::thread waiter([&] {
    Activity& activity = fixture.dog().activity();
    const std::size_t slot = activity.Enrol("waiter");
    for (int round = 0; round < kRounds && !fixture.dog().Fired(); ++round) {
      activity.Say(slot, "asleep in round " + std::to_string(round));
      // Every other round the waiter dawdles after its announcement, so that
      // the wakeup comes before its sleep. A condition variable may also
      // end a sleep with no wakeup sent (WaitingQueue then tries again): a
      // round ends only for the waiter that cleared the wakeup.
      bool cleared = false;
      while (!cleared && !fixture.dog().Fired()) {
        cleared = fixture.SleepOnce(sleepers, [round] {
          if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        });
      }
      rounds.store(round + 1);
    }
    activity.Say(slot, "done");
  });
  for (int round = 0; round < kRounds && !fixture.dog().Fired(); ++round) {
    while (sleepers.Announced() == 0 && !fixture.dog().Fired()) std::this_thread::yield();
    EXPECT_EQ(sleepers.WakeOne(fixture.mutex()), &sleepers);
    if (!fixture.dog().Until([&] { return rounds.load() == round + 1; },
                             "round " + std::to_string(round) + "'s waiter released")) {
      break;
    }
  }
  waiter.join();
  EXPECT_EQ(rounds.load(), kRounds);
}

}  // namespace
}  // namespace prioq::testing
