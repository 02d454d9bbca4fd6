// The lock word under the queue on Linux (lock_word.h): one holder at a
// time among eight threads, with no update under it lost, and every thread
// that slept on it woken in turn by the releases
// (each seen asleep in the futex call first, through a word that counts).
// Threads wait without a timeout under a watchdog (support/watchdog.h);
// nothing can wake a thread asleep on the futex but the lock's own release,
// so a stuck test ends the program with the watchdog's report.

#include "platform/lock_word.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/watchdog.h"

namespace prioq::platform {
namespace {

using testing::Watchdog;

Watchdog WatchThreads() {
  return Watchdog([] {}, Watchdog::kBudget, [] { return std::string("threads on one lock word"); });
}

// Holders overlap only if the lock lets two in: each one counts itself in
// and out, and increments a plain counter that lost updates would show.
TEST(LockWordTest, AdmitsOneHolderAtATime) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  Watchdog dog = WatchThreads();
  LockWord lock;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::uint64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, slot = dog.activity().Enrol("holder " + std::to_string(t))] {
      dog.activity().Say(slot, "taking and releasing the lock");
      for (int round = 0; round < kRounds; ++round) {
        lock.Acquire();
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        ++counter;
        inside.fetch_sub(1);
        lock.Release();
      }
      dog.activity().Say(slot, "done");
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, std::uint64_t{kThreads} * kRounds);
}

// The system's word, counting the threads inside its Wait: the test sees
// a sleeper asleep instead of guessing how long falling asleep takes.
class CountingFutexWord : public FutexWord {
 public:
  static std::atomic<int> asleep;  // one lock of this kind at a time

  void Wait(std::uint32_t expected) noexcept {
    asleep.fetch_add(1);
    FutexWord::Wait(expected);
    asleep.fetch_sub(1);
  }
};
std::atomic<int> CountingFutexWord::asleep{0};

// Threads that find the lock held go to sleep on it, and the releases must
// wake each of them in turn.
TEST(LockWordTest, ReleasesWakeEveryThreadThatSleptOnIt) {
  constexpr int kSleepers = 4;
  BasicLockWord<CountingFutexWord> lock;
  lock.Acquire();
  Watchdog dog = WatchThreads();
  std::atomic<int> arrived{0};
  std::atomic<int> through{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kSleepers; ++t) {
    threads.emplace_back([&, slot = dog.activity().Enrol("sleeper " + std::to_string(t))] {
      dog.activity().Say(slot, "taking the held lock");
      arrived.fetch_add(1);
      lock.Acquire();
      through.fetch_add(1);
      lock.Release();
      dog.activity().Say(slot, "done");
    });
  }
  ASSERT_TRUE(dog.Until([&] { return arrived.load() == kSleepers; }, "every sleeper started"));
  ASSERT_TRUE(dog.Until([] { return CountingFutexWord::asleep.load() == kSleepers; },
                        "every sleeper asleep on the word"));
  EXPECT_EQ(through.load(), 0);
  lock.Release();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(through.load(), kSleepers);
}

}  // namespace
}  // namespace prioq::platform
