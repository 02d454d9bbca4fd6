// WaitingQueue under load: producers and consumers of every kind in several
// shapes, with untimed and timed waits and a limit that moves up and down.
// Every value is unique, so "each value taken exactly once" proves nothing
// was lost, duplicated or handed to two consumers. The queue is closed only
// once every entry has been taken, so a lost wakeup shows as a stall: the
// watchdog fails the test when no entry is taken for a while, and the main
// thread fails it when entries stay queued for long while Pops, which take
// any entry, sleep. Short on purpose (it runs under the sanitizers and
// valgrind too, on small machines).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "prioq_queue.hpp"
#include "prioq_waiting.hpp"
#include "support/watchdog.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif

namespace prioq::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool UnderValgrind() {
#if defined(RUNNING_ON_VALGRIND)
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

std::uint32_t EntriesPerCase() {
  if (UnderValgrind()) return 600;
#if defined(_WIN32)
  return 3000;  // the suites run under Wine, whose waits cost tens of microseconds
#else
  return kSanitized ? 3000 : 20000;
#endif
}

enum Consumer { kPop, kTwoPhase, kPopNextUnmarked, kPopByKey };
const char* const kConsumerNames[] = {"Pop", "MarkNext+RemoveByValue", "PopNextUnmarked",
                                      "PopByKey"};
constexpr std::uint32_t kKeySpace = 16;

struct StressCase {
  const char* name;
  std::uint32_t producers;
  std::vector<Consumer> consumers;
  bool timed;        // every wait with a short timeout, retried
  bool movingLimit;  // a thread moves the limit up and down meanwhile
  std::uint32_t limit;
};

Queue MakeQueue() {
  auto [status, queue] = Queue::Create(&::CreateQueue, &::DeleteQueue);
  EXPECT_EQ(status, S_OK);
  return std::move(queue);
}

class Stress {
 public:
  Stress(const StressCase& test, std::uint32_t entries)
      : test_(test),
        entries_(entries),
        queue_(MakeQueue()),
        waiting_(*queue_),
        taken_(entries),
        dog_(waiting_, milliseconds(3000), [this] { return Describe(); }) {}

  void Run() {
    waiting_.SetMaxSize(test_.limit);
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < test_.consumers.size(); ++c) {
      const std::size_t slot =
          dog_.activity().Enrol(std::string("consumer ") + std::to_string(c) + " (" +
                                kConsumerNames[test_.consumers[c]] + ")");
      threads.emplace_back([this, c, slot] {
        Consume(test_.consumers[c], slot, static_cast<std::uint32_t>(7 + c));
      });
    }
    for (std::uint32_t p = 0; p < test_.producers; ++p) {
      const std::size_t slot = dog_.activity().Enrol("producer " + std::to_string(p));
      threads.emplace_back([this, p, slot] { Produce(p, slot); });
    }
    std::thread limits;
    if (test_.movingLimit) {
      const std::size_t slot = dog_.activity().Enrol("limit mover");
      limits = std::thread([this, slot] { MoveLimit(slot); });
    }

    WatchUntilAllTaken();
    stop_.store(true);
    if (limits.joinable()) limits.join();
    waiting_.Close();  // every entry taken: releases the consumers
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(early_.load(), 0u) << "timed waits that gave up before their timeout";
    EXPECT_EQ(unexpected_.load(), 0u) << "statuses outside the contract";
    EXPECT_TRUE(waiting_.IsEmpty());
    std::uint32_t missing = 0, twice = 0;
    for (const auto& count : taken_) {
      if (count.load() == 0) ++missing;
      if (count.load() > 1) ++twice;
    }
    EXPECT_EQ(missing, 0u) << "entries lost";
    EXPECT_EQ(twice, 0u) << "entries taken more than once";
  }

 private:
  // The main thread: every entry must be taken without Close. The watchdog
  // fires when none is taken for its budget; entries queued beside sleeping
  // Pops for long fail at once.
  void WatchUntilAllTaken() {
    constexpr auto kStall = std::chrono::seconds(3);
    constexpr auto kBesideSleepingPops = std::chrono::seconds(1);
    std::uint64_t seen = 0;
    Clock::time_point besideSince{};
    bool beside = false;
    while (consumed_.load() < entries_ && !dog_.Fired()) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const std::uint64_t now = consumed_.load();
      if (now != seen) {
        seen = now;
        dog_.Extend(std::chrono::duration_cast<milliseconds>(kStall));
      }
      const bool popsAsleep = waiting_.Waiting().forEntry != 0;
      if (popsAsleep && !waiting_.IsEmpty()) {
        if (!beside) besideSince = Clock::now();
        beside = true;
        if (Clock::now() - besideSince > kBesideSleepingPops) {
          ADD_FAILURE() << "entries stayed queued while Pops slept; " << dog_.Report();
          waiting_.Close();
          return;
        }
      } else {
        beside = false;
      }
    }
    if (dog_.Fired()) ADD_FAILURE() << "stalled with " << consumed_.load() << " of " << entries_;
  }

  std::string Describe() const {
    return std::to_string(produced_.load()) + " pushed, " + std::to_string(consumed_.load()) +
           " taken of " + std::to_string(entries_);
  }

  void Took(std::uint32_t value) {
    if (value >= entries_) {
      unexpected_.fetch_add(1);
      return;
    }
    taken_[value].fetch_add(1);
    consumed_.fetch_add(1);
  }

  // A timeout for a timed wait, and whether an unsuccessful one gave up
  // early.
  milliseconds Timeout(std::mt19937& rng) const {
    return milliseconds(std::uniform_int_distribution<int>(0, 3)(rng));
  }
  void CheckGaveUpInTime(Clock::time_point start, milliseconds timeout) {
    if (Clock::now() - start < timeout) early_.fetch_add(1);
  }

  void Produce(std::uint32_t p, std::size_t slot) {
    std::mt19937 rng(100 + p);
    for (std::uint32_t value = p; value < entries_; value += test_.producers) {
      const auto priority = static_cast<std::int32_t>(rng() % 8);
      for (;;) {
        Status status;
        if (test_.timed) {
          const milliseconds timeout = Timeout(rng);
          dog_.activity().Say(slot, "Push " + std::to_string(value) + ", timed");
          const Clock::time_point start = Clock::now();
          status = waiting_.Push(value % kKeySpace, value, priority, timeout);
          if (status == E_QUEUE_FULL) {
            CheckGaveUpInTime(start, timeout);
            if (waiting_.IsClosed()) return;
            continue;
          }
        } else {
          dog_.activity().Say(slot, "Push " + std::to_string(value) + ", untimed");
          status = waiting_.Push(value % kKeySpace, value, priority);
        }
        if (status == E_UNEXPECTED || (status == E_QUEUE_FULL && waiting_.IsClosed())) return;
        if (!status.ok()) unexpected_.fetch_add(1);
        break;
      }
      produced_.fetch_add(1);
    }
    dog_.activity().Say(slot, "done");
  }

  // One waiting call of `kind`, timed or not.
  Result Wait(Consumer kind, std::mt19937& rng) {
    if (!test_.timed) {
      switch (kind) {
        case kTwoPhase:
          return waiting_.MarkNext();
        case kPopNextUnmarked:
          return waiting_.PopNextUnmarked();
        default:
          return waiting_.Pop();
      }
    }
    const milliseconds timeout = Timeout(rng);
    const Clock::time_point start = Clock::now();
    Result result;
    switch (kind) {
      case kTwoPhase:
        result = waiting_.MarkNext(timeout);
        break;
      case kPopNextUnmarked:
        result = waiting_.PopNextUnmarked(timeout);
        break;
      default:
        result = waiting_.Pop(timeout);
        break;
    }
    if (!result && !waiting_.IsClosed()) CheckGaveUpInTime(start, timeout);
    return result;
  }

  void Consume(Consumer kind, std::size_t slot, std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (;;) {
      if (kind == kPopByKey) {
        const std::uint32_t key = rng() % kKeySpace;
        dog_.activity().Say(slot, "PopByKey " + std::to_string(key));
        const Result result = waiting_.PopByKey(key);
        if (result) {
          Took(*result.value);
          continue;
        }
        if (result.status != E_QUEUE_NOT_FOUND && result.status != E_QUEUE_EMPTY) {
          unexpected_.fetch_add(1);
        }
        // A miss: wait for any entry instead, as the key may never come.
      }
      dog_.activity().Say(slot, std::string("in ") +
                                    (kind == kTwoPhase          ? "MarkNext"
                                     : kind == kPopNextUnmarked ? "PopNextUnmarked"
                                                                : "Pop") +
                                    (test_.timed ? ", timed" : ", untimed"));
      const Result result = Wait(kind, rng);
      if (!result) {
        if (waiting_.IsClosed()) break;
        if (!test_.timed) unexpected_.fetch_add(1);  // untimed waits return only with a value
        continue;
      }
      if (kind != kTwoPhase) {
        Took(*result.value);
        continue;
      }
      // The claim is processed here, then completed. A Pop ignores marks,
      // so it may have taken the entry meanwhile; then it counted it.
      dog_.activity().Say(slot, "RemoveByValue " + std::to_string(*result.value));
      const Status removed = waiting_.RemoveByValue(*result.value);
      if (removed.ok()) {
        Took(*result.value);
      } else if (removed != E_QUEUE_NOT_FOUND && removed != E_QUEUE_EMPTY) {
        unexpected_.fetch_add(1);
      }
    }
    dog_.activity().Say(slot, "released by Close");
  }

  // Moves the limit between tight, loose and none, as a host reconfiguring
  // under load would.
  void MoveLimit(std::size_t slot) {
    const std::uint32_t limits[] = {1, 3, 64, 0, 2, 16};
    std::size_t next = 0;
    while (!stop_.load()) {
      const std::uint32_t limit = limits[next++ % std::size(limits)];
      dog_.activity().Say(slot, "SetMaxSize " + std::to_string(limit));
      waiting_.SetMaxSize(limit);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    waiting_.SetMaxSize(0);
    dog_.activity().Say(slot, "done");
  }

  const StressCase& test_;
  const std::uint32_t entries_;
  Queue queue_;
  WaitingQueue waiting_;
  std::vector<std::atomic<std::uint8_t>> taken_;
  std::atomic<std::uint64_t> produced_{0}, consumed_{0};
  std::atomic<std::uint32_t> early_{0}, unexpected_{0};
  std::atomic<bool> stop_{false};
  Watchdog dog_;
};

TEST(WaitingStressTest, EveryEntryTakenOnceAndNoneLeftBesideSleepers) {
  const std::vector<Consumer> every = {kPop, kTwoPhase, kTwoPhase, kPopNextUnmarked, kPopByKey};
  const std::vector<Consumer> markers = {kTwoPhase, kTwoPhase, kPopNextUnmarked, kPop};
  const StressCase cases[] = {
      {"1 x 1 Pop, one-entry limit: both sides sleep on every entry", 1, {kPop}, false, false, 1},
      {"4 x 4 Pops", 4, {kPop, kPop, kPop, kPop}, false, false, 8},
      {"1 producer, every kind", 1, every, false, false, 4},
      {"4 producers, one Pop", 4, {kPop}, false, false, 4},
      {"3 producers, markers", 3, markers, false, false, 2},
      {"1 producer, markers, one-entry limit", 1, markers, false, false, 1},
      {"every kind, moving limit", 3, every, false, true, 4},
      {"every kind, timed", 3, every, true, false, 4},
      {"markers, timed, moving limit", 2, markers, true, true, 2},
  };
  const std::uint32_t entries = EntriesPerCase();
  for (const StressCase& test : cases) {
    SCOPED_TRACE(test.name);
    Stress stress(test, entries);
    stress.Run();
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace prioq::testing
