// WaitingQueue: waits honour their timeout, are woken by the change they wait
// for (a push, room made, Close), hand one entry to one waiter, and under
// many waiting producers and consumers lose and duplicate nothing. Besides:
// a new limit makes every waiting Push try again; a waiting Push on a
// closed queue answers E_UNEXPECTED, full or not, before and during its
// wait; the owning WaitingQueue deletes its queue and counts every entry in
// Size, exact once concurrent calls are done; Drain and Clear take entries
// in queue order, claimed ones included, making room for a waiting Push;
// negative timeouts, claims against the limit and Pop of a claim behave as
// documented.
// Durations here bound waits from below only; no test asserts speed. Waits
// that only a lost wakeup would leave asleep are untimed, under a watchdog
// that fails the test within seconds (support/watchdog.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "prioq_queue.hpp"
#include "prioq_waiting.hpp"
#include "support/watchdog.h"

namespace prioq::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for a waiter to be asleep before the change it waits for.
constexpr milliseconds kSettle{50};

Queue MakeQueue() {
  auto [status, queue] = Queue::Create(&::CreateQueue, &::DeleteQueue);
  EXPECT_EQ(status, S_OK);
  return std::move(queue);
}

// Runs `wait` on its own thread; Join() returns what it returned.
class Waiter {
 public:
  explicit Waiter(std::function<Result()> wait)
      : thread_([this, wait = std::move(wait)] { result_ = wait(); }) {}
  ~Waiter() {
    if (thread_.joinable()) thread_.join();
  }
  Result Join() {
    thread_.join();
    return result_;
  }

 private:
  Result result_;
  std::thread thread_;
};

Result AsResult(Status status) {
  return Result{status, std::nullopt};
}

struct TimedCase {
  const char* name;
  // Prepares the queue so that the wait has nothing; returns the wait.
  std::function<Result(WaitingQueue&)> wait;
  HRESULT expected;
};

TEST(WaitingQueueTest, EveryWaitGivesUpAfterItsTimeout) {
  constexpr milliseconds kTimeout{60};
  const TimedCase cases[] = {
      {"Pop on an empty queue", [&](WaitingQueue& q) { return q.Pop(kTimeout); }, E_QUEUE_EMPTY},
      {"MarkNext on an empty queue", [&](WaitingQueue& q) { return q.MarkNext(kTimeout); },
       E_QUEUE_EMPTY},
      {"MarkNext with every entry marked",
       [&](WaitingQueue& q) {
         EXPECT_EQ(q.Push(1, 10, 0), S_OK);
         EXPECT_TRUE(q.MarkNext());
         return q.MarkNext(kTimeout);
       },
       E_QUEUE_NOT_FOUND},
      {"PopNextUnmarked with every entry marked",
       [&](WaitingQueue& q) {
         EXPECT_EQ(q.Push(1, 10, 0), S_OK);
         EXPECT_TRUE(q.MarkNext());
         return q.PopNextUnmarked(kTimeout);
       },
       E_QUEUE_NOT_FOUND},
      {"Push on a full queue",
       [&](WaitingQueue& q) {
         q.SetMaxSize(1);
         EXPECT_EQ(q.Push(1, 10, 0), S_OK);
         return AsResult(q.Push(2, 20, 0, kTimeout));
       },
       E_QUEUE_FULL},
  };
  for (const TimedCase& test : cases) {
    SCOPED_TRACE(test.name);
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    // A wait that ignores its deadline fails here, released by the rescue.
    Watchdog dog(waiting);
    const Clock::time_point start = Clock::now();
    const Result result = test.wait(waiting);
    const Clock::duration waited = Clock::now() - start;
    EXPECT_EQ(result.status, test.expected);
    EXPECT_FALSE(result);
    EXPECT_GE(waited, kTimeout);
  }
}

TEST(WaitingQueueTest, AZeroTimeoutTriesOnce) {
  Queue queue = MakeQueue();
  WaitingQueue waiting(*queue);
  EXPECT_EQ(waiting.Pop(milliseconds(0)).status, E_QUEUE_EMPTY);
  EXPECT_EQ(waiting.Push(1, 10, 0, milliseconds(-5)), S_OK);  // a negative one too
  EXPECT_EQ(waiting.Pop(milliseconds(0)).value, 10u);
}

TEST(WaitingQueueTest, APushWakesEachKindOfWaiter) {
  const std::function<Result(WaitingQueue&)> waits[] = {
      [](WaitingQueue& q) { return q.Pop(); },
      [](WaitingQueue& q) { return q.MarkNext(); },
      [](WaitingQueue& q) { return q.PopNextUnmarked(); },
  };
  for (const auto& wait : waits) {
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    Waiter waiter([&] { return wait(waiting); });
    std::this_thread::sleep_for(kSettle);
    ASSERT_EQ(waiting.Push(7, 70, 0), S_OK);
    const Result result = waiter.Join();
    EXPECT_EQ(result.status, S_OK);
    EXPECT_EQ(result.value, 70u);
  }
}

TEST(WaitingQueueTest, AWaitingMarkerSkipsMarkedEntriesAndWakesForANewOne) {
  Queue queue = MakeQueue();
  WaitingQueue waiting(*queue);
  ASSERT_EQ(waiting.Push(1, 10, 5), S_OK);
  ASSERT_EQ(waiting.MarkNext().value, 10u);
  Watchdog dog(waiting);
  Waiter marker([&] { return waiting.MarkNext(); });
  std::this_thread::sleep_for(kSettle);
  ASSERT_EQ(waiting.Push(2, 20, 0), S_OK);
  EXPECT_EQ(marker.Join().value, 20u);
}

// Every way of making room lets a waiting Push through.
TEST(WaitingQueueTest, RoomMadeWakesAWaitingPush) {
  struct RoomCase {
    const char* name;
    std::function<bool(WaitingQueue&)> makeRoom;
  };
  const RoomCase cases[] = {
      {"Pop", [](WaitingQueue& q) { return q.Pop().value == 10u; }},
      {"PopByKey", [](WaitingQueue& q) { return q.PopByKey(1).value == 10u; }},
      {"PopByKeyIfUnmarked", [](WaitingQueue& q) { return q.PopByKeyIfUnmarked(1).value == 10u; }},
      {"PopNextUnmarked", [](WaitingQueue& q) { return q.PopNextUnmarked().value == 10u; }},
      {"MarkNext, then RemoveByValue",
       [](WaitingQueue& q) { return q.MarkNext().value == 10u && q.RemoveByValue(10).ok(); }},
      {"a higher limit",
       [](WaitingQueue& q) {
         q.SetMaxSize(2);
         return true;
       }},
      {"no limit",
       [](WaitingQueue& q) {
         q.SetMaxSize(0);
         return true;
       }},
  };
  for (const RoomCase& test : cases) {
    SCOPED_TRACE(test.name);
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    waiting.SetMaxSize(1);
    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    Watchdog dog(waiting);
    Waiter producer([&] { return AsResult(waiting.Push(2, 20, 0)); });
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(test.makeRoom(waiting));
    EXPECT_EQ(producer.Join().status, S_OK);
    EXPECT_TRUE(queue.PopByKey(2));
  }
}

// A queue that counts the Push calls made on it and passes every call on.
class PushCounter final : public CQueue {
 public:
  explicit PushCounter(CQueue& queue) : queue_(queue) {}
  std::uint32_t pushes() const { return pushes_.load(); }

  HRESULT Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) override {
    pushes_.fetch_add(1);
    return queue_.Push(key, value, priority);
  }
  HRESULT Pop(std::uint32_t* pValue) override { return queue_.Pop(pValue); }
  HRESULT PopByKey(std::uint32_t key, std::uint32_t* pValue) override {
    return queue_.PopByKey(key, pValue);
  }
  void SetMaxSize(std::uint32_t maxSize) override { queue_.SetMaxSize(maxSize); }
  std::uint32_t GetMaxSize() override { return queue_.GetMaxSize(); }
  bool IsEmpty() override { return queue_.IsEmpty(); }
  HRESULT RemoveByValue(std::uint32_t value) override { return queue_.RemoveByValue(value); }
  HRESULT MarkNext(std::uint32_t* pValue) override { return queue_.MarkNext(pValue); }
  HRESULT PopNextUnmarked(std::uint32_t* pValue) override { return queue_.PopNextUnmarked(pValue); }
  HRESULT PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) override {
    return queue_.PopByKeyIfUnmarked(key, pValue);
  }
  void Close() override { queue_.Close(); }

 private:
  CQueue& queue_;
  std::atomic<std::uint32_t> pushes_{0};
};

// A new limit wakes every waiting Push, not one: each tries again, even
// when the limit makes no room (where a cascade from one woken Push would
// never start, and nothing else shows whether all were woken).
TEST(WaitingQueueTest, ANewLimitWakesEveryWaitingPush) {
  constexpr std::uint32_t kProducers = 3;
  Queue queue = MakeQueue();
  PushCounter counter(*queue);
  WaitingQueue waiting(counter);
  waiting.SetMaxSize(1);
  ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
  Watchdog dog(waiting);
  std::vector<std::unique_ptr<Waiter>> producers;
  for (std::uint32_t i = 0; i < kProducers; ++i) {
    producers.push_back(
        std::make_unique<Waiter>([&, i] { return AsResult(waiting.Push(2 + i, 20 + i, 0)); }));
  }
  // Each has tried, announced itself and tried again.
  ASSERT_TRUE(dog.Until(
      [&] {
        return waiting.Waiting().forRoom == kProducers && counter.pushes() >= 1 + 2 * kProducers;
      },
      "every producer waiting"));
  std::this_thread::sleep_for(kSettle);
  const std::uint32_t before = counter.pushes();
  waiting.SetMaxSize(1);
  EXPECT_TRUE(dog.Until([&] { return counter.pushes() >= before + kProducers; },
                        "a try from every waiting Push after the new limit"));
  waiting.Close();
  for (auto& producer : producers) EXPECT_EQ(producer->Join().status, E_UNEXPECTED);
}

TEST(WaitingQueueTest, CloseReleasesEveryWaiterAndLaterCallsDoNotWait) {
  Queue queue = MakeQueue();
  WaitingQueue waiting(*queue);
  // A Close that releases nobody leaves the rescue's own Close nothing to
  // do either: the watchdog then ends the program with its report.
  Watchdog dog(waiting);
  std::vector<std::unique_ptr<Waiter>> consumers;
  for (int i = 0; i < 2; ++i) {
    consumers.push_back(std::make_unique<Waiter>([&] { return waiting.Pop(); }));
    consumers.push_back(std::make_unique<Waiter>([&] { return waiting.MarkNext(); }));
    consumers.push_back(std::make_unique<Waiter>([&] { return waiting.PopNextUnmarked(); }));
  }
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(waiting.IsClosed());
  waiting.Close();
  EXPECT_TRUE(waiting.IsClosed());
  for (auto& consumer : consumers) EXPECT_EQ(consumer->Join().status, E_QUEUE_EMPTY);

  // Closed: what is queued can still be taken, and then nothing waits.
  EXPECT_EQ(waiting.Push(1, 10, 0), E_UNEXPECTED);
  EXPECT_EQ(waiting.Pop().status, E_QUEUE_EMPTY);
  EXPECT_EQ(waiting.MarkNext().status, E_QUEUE_EMPTY);
}

TEST(WaitingQueueTest, CloseReleasesWaitingPushesOfAFullQueue) {
  Queue queue = MakeQueue();
  WaitingQueue waiting(*queue);
  waiting.SetMaxSize(1);
  ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
  Watchdog dog(waiting);
  std::vector<std::unique_ptr<Waiter>> producers;
  for (std::uint32_t i = 0; i < 3; ++i) {
    producers.push_back(
        std::make_unique<Waiter>([&, i] { return AsResult(waiting.Push(2 + i, 20 + i, 0)); }));
  }
  std::this_thread::sleep_for(kSettle);
  waiting.Close();
  // For a waiting Push a closed queue is closed, full or not.
  for (auto& producer : producers) EXPECT_EQ(producer->Join().status, E_UNEXPECTED);
  // What is left drains without waiting; a marker finds nothing left for it
  // once every entry is marked.
  EXPECT_EQ(waiting.MarkNext().value, 10u);
  EXPECT_EQ(waiting.MarkNext().status, E_QUEUE_NOT_FOUND);
  EXPECT_EQ(waiting.PopNextUnmarked().status, E_QUEUE_NOT_FOUND);
  EXPECT_EQ(waiting.Pop().value, 10u);
  EXPECT_EQ(waiting.Pop().status, E_QUEUE_EMPTY);
}

TEST(WaitingQueueTest, SeveralWaitersForOneEntryGetItOnce) {
  for (bool marking : {false, true}) {
    SCOPED_TRACE(marking ? "MarkNext" : "Pop");
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 6; ++i) {
      waiters.push_back(
          std::make_unique<Waiter>([&] { return marking ? waiting.MarkNext() : waiting.Pop(); }));
    }
    std::this_thread::sleep_for(kSettle);
    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    std::this_thread::sleep_for(kSettle);
    waiting.Close();  // releases the others
    int got = 0;
    for (auto& waiter : waiters) {
      const Result result = waiter->Join();
      if (result) {
        ++got;
        EXPECT_EQ(result.value, 10u);
      } else {
        EXPECT_EQ(result.status, marking ? E_QUEUE_NOT_FOUND : E_QUEUE_EMPTY);
      }
    }
    EXPECT_EQ(got, 1);
  }
}

// Producers and consumers of every kind, all waiting without a timeout, on
// a small limit so that both sides sleep often. Every value is unique, so
// "each value taken exactly once" proves nothing was lost or duplicated;
// joining every consumer after Close proves each waiter was released. The
// watchdog's budget runs from the last entry taken, so a slow run (under
// valgrind) goes on while a stalled one fails.
TEST(WaitingQueueTest, WaitingProducersAndConsumersLoseNothing) {
  constexpr std::uint32_t kProducers = 4;
  constexpr std::uint32_t kPerProducer = 3000;
  enum Kind { kPop, kTwoPhase, kPopNextUnmarked };
  const Kind consumerKinds[] = {kPop,      kTwoPhase,        kTwoPhase,
                                kTwoPhase, kPopNextUnmarked, kPopNextUnmarked};
  for (std::uint32_t limit : {1u, 16u, 0u}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    waiting.SetMaxSize(limit);
    Watchdog dog(waiting);
    std::atomic<std::uint32_t> consumed{0};
    std::vector<std::vector<std::uint32_t>> taken(std::size(consumerKinds));
    std::atomic<std::uint32_t> unexpected{0};
    std::vector<std::thread> consumers;
    for (std::size_t c = 0; c < std::size(consumerKinds); ++c) {
      consumers.emplace_back([&, c] {
        for (;;) {
          Result result;
          switch (consumerKinds[c]) {
            case kPop:
              result = waiting.Pop();
              break;
            case kPopNextUnmarked:
              result = waiting.PopNextUnmarked();
              break;
            case kTwoPhase:
              result = waiting.MarkNext();
              // Pop ignores marks, so it may have taken the claim meanwhile.
              if (result && !waiting.RemoveByValue(*result.value).ok()) continue;
              break;
          }
          if (!result) {
            if (!waiting.IsClosed()) unexpected.fetch_add(1);
            return;
          }
          taken[c].push_back(*result.value);
          consumed.fetch_add(1);
        }
      });
    }
    std::vector<std::thread> producers;
    for (std::uint32_t p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (std::uint32_t i = 0; i < kPerProducer; ++i) {
          const std::uint32_t value = p * kPerProducer + i;
          if (!waiting.Push(value, value, static_cast<std::int32_t>(value % 7)).ok()) {
            unexpected.fetch_add(1);
          }
        }
      });
    }
    for (std::uint32_t seen = 0; consumed.load() < kProducers * kPerProducer && !dog.Fired();) {
      std::this_thread::sleep_for(milliseconds(20));
      if (consumed.load() != seen) {
        seen = consumed.load();
        dog.Extend(Watchdog::kBudget);
      }
    }
    for (std::thread& producer : producers) producer.join();
    waiting.Close();
    for (std::thread& consumer : consumers) consumer.join();

    EXPECT_EQ(unexpected.load(), 0u);
    EXPECT_TRUE(waiting.IsEmpty());
    std::vector<std::uint32_t> all;
    for (const auto& values : taken) all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), kProducers * kPerProducer);
    for (std::uint32_t v = 0; v < all.size(); ++v) ASSERT_EQ(all[v], v) << "lost or taken twice";
  }
}

// A closed queue is closed for every waiting Push, whatever else is true of
// it, before the wait and during it; the library's own Push still tests the
// limit first.
TEST(WaitingQueueTest, AWaitingPushOnAClosedQueueIsRefusedAsClosedFullOrNot) {
  struct ClosedCase {
    const char* name;
    std::uint32_t limit;  // 1: full, 0: room
    std::function<Status(WaitingQueue&)> push;
  };
  const ClosedCase cases[] = {
      {"full, untimed", 1, [](WaitingQueue& q) { return q.Push(9, 90, 0); }},
      {"full, timed", 1, [](WaitingQueue& q) { return q.Push(9, 90, 0, std::chrono::hours(1)); }},
      {"full, zero timeout", 1, [](WaitingQueue& q) { return q.Push(9, 90, 0, milliseconds(0)); }},
      {"room, untimed", 0, [](WaitingQueue& q) { return q.Push(9, 90, 0); }},
      {"room, zero timeout", 0, [](WaitingQueue& q) { return q.Push(9, 90, 0, milliseconds(0)); }},
  };
  for (const ClosedCase& test : cases) {
    SCOPED_TRACE(test.name);
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    waiting.SetMaxSize(test.limit);
    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    waiting.Close();
    EXPECT_EQ(test.push(waiting), E_UNEXPECTED);
    EXPECT_EQ(queue.Push(9, 90, 0), test.limit == 1 ? E_QUEUE_FULL : E_UNEXPECTED)
        << "the library's order stays";
    EXPECT_EQ(waiting.Size(), 1u);
  }
}

// What a host coming from other blocking queues may not expect, kept and
// stated as ours: a negative timeout tries once, claimed entries count
// toward the limit, and Pop takes a claimed entry.
TEST(WaitingQueueTest, TimeoutsLimitsAndClaimsBehaveAsDocumented) {
  Queue queue = MakeQueue();
  WaitingQueue waiting(*queue);
  Watchdog dog(waiting);
  EXPECT_EQ(waiting.Pop(milliseconds(-1)).status, E_QUEUE_EMPTY) << "a negative timeout tries once";
  waiting.SetMaxSize(1);
  ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
  ASSERT_EQ(waiting.MarkNext().value, 10u);
  EXPECT_EQ(waiting.Push(2, 20, 0, milliseconds(0)), E_QUEUE_FULL) << "a claim holds its place";
  EXPECT_EQ(waiting.Pop().value, 10u) << "Pop takes a claimed entry";
  EXPECT_EQ(waiting.RemoveByValue(10), E_QUEUE_EMPTY) << "so its worker finds it gone";
}

// A PFN_DELETE_QUEUE that counts the queues given back, for the ownership test.
int queuesDeleted = 0;
HRESULT CountingDeleteQueue(CQueue* queue) {
  ++queuesDeleted;
  return ::DeleteQueue(queue);
}

// An owning WaitingQueue: built from a Queue, it gives the queue back when
// destroyed, and counts every entry in Size.
TEST(WaitingQueueTest, AnOwningWaitingQueueCountsEveryEntryAndDeletesItsQueue) {
  queuesDeleted = 0;
  {
    auto [status, queue] = Queue::Create(&::CreateQueue, &CountingDeleteQueue);
    ASSERT_EQ(status, S_OK);
    WaitingQueue waiting(std::move(queue));
    EXPECT_FALSE(queue) << "the handle moved in";
    EXPECT_EQ(waiting.Size(), 0u);
    for (std::uint32_t i = 0; i < 6; ++i) ASSERT_EQ(waiting.Push(i, 10 * i, 0), S_OK);
    ASSERT_TRUE(waiting.MarkNext());
    EXPECT_EQ(waiting.Size(), 6u) << "a claim stays queued";
    struct Removal {
      const char* name;
      std::function<bool(WaitingQueue&)> remove;
    };
    const Removal removals[] = {
        {"Pop", [](WaitingQueue& q) { return bool(q.Pop()); }},
        {"PopByKey", [](WaitingQueue& q) { return bool(q.PopByKey(2)); }},
        {"PopByKeyIfUnmarked", [](WaitingQueue& q) { return bool(q.PopByKeyIfUnmarked(3)); }},
        {"PopNextUnmarked", [](WaitingQueue& q) { return bool(q.PopNextUnmarked()); }},
        {"RemoveByValue", [](WaitingQueue& q) { return q.RemoveByValue(50).ok(); }},
    };
    std::uint32_t expected = 6;
    for (const Removal& removal : removals) {
      SCOPED_TRACE(removal.name);
      ASSERT_TRUE(removal.remove(waiting));
      EXPECT_EQ(waiting.Size(), --expected);
    }
    EXPECT_EQ(waiting.RemoveByValue(12345), E_QUEUE_NOT_FOUND);
    EXPECT_EQ(waiting.PopByKey(12345).status, E_QUEUE_NOT_FOUND);
    EXPECT_EQ(waiting.Size(), 1u) << "failed removals count nothing";
    EXPECT_EQ(waiting.Pop().value, 40u);
    EXPECT_EQ(queuesDeleted, 0);
  }
  EXPECT_EQ(queuesDeleted, 1) << "the WaitingQueue gave its queue back";
}

// Drain moves entries out in queue order, claimed ones included, up to a
// number or all, into a callback or a container; Clear empties the queue;
// the room either makes reaches a waiting Push.
TEST(WaitingQueueTest, DrainAndClearTakeEntriesInQueueOrderAndMakeRoom) {
  WaitingQueue waiting(MakeQueue());
  Watchdog dog(waiting);
  const std::int32_t priorities[] = {1, 5, 3, 5, 0};
  for (std::uint32_t i = 0; i < std::size(priorities); ++i) {
    ASSERT_EQ(waiting.Push(i, 10 + i, priorities[i]), S_OK);
  }
  ASSERT_EQ(waiting.MarkNext().value, 11u);  // claimed, still drained
  std::vector<std::uint32_t> first;
  EXPECT_EQ(waiting.Drain([&](std::uint32_t value) { first.push_back(value); }, 2), 2u);
  EXPECT_EQ(first, (std::vector<std::uint32_t>{11, 13}));
  std::vector<std::uint32_t> rest;
  EXPECT_EQ(waiting.DrainInto(rest), 3u);
  EXPECT_EQ(rest, (std::vector<std::uint32_t>{12, 10, 14}));
  EXPECT_EQ(waiting.Size(), 0u);
  EXPECT_EQ(waiting.DrainInto(rest), 0u) << "an empty queue drains nothing, at once";

  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "Clear" : "Drain");
    waiting.SetMaxSize(2);
    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    ASSERT_EQ(waiting.Push(2, 20, 0), S_OK);
    Waiter producer([&] { return AsResult(waiting.Push(3, 30, 0)); });
    ASSERT_TRUE(dog.Until([&] { return waiting.Waiting().forRoom == 1; }, "the producer waiting"));
    if (clear) {
      EXPECT_EQ(waiting.Clear(), 2u);
    } else {
      EXPECT_EQ(waiting.Drain([](std::uint32_t) {}), 2u);
    }
    EXPECT_EQ(producer.Join().status, S_OK);
    EXPECT_EQ(waiting.Size(), 1u);
    EXPECT_EQ(waiting.Clear(), 1u);
    EXPECT_TRUE(waiting.IsEmpty());
  }
}

// Many producers and consumers through an owning WaitingQueue: once they are
// done, Size is the queue's own count, and a drain takes exactly that many.
TEST(WaitingQueueTest, SizeIsExactOnceConcurrentCallsAreDone) {
  constexpr std::uint32_t kThreads = 4;
  constexpr std::uint32_t kPushes = 2000;
  constexpr std::uint32_t kPops = 1500;
  WaitingQueue waiting(MakeQueue());
  Watchdog dog(waiting);
  std::atomic<std::uint32_t> failures{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kPushes; ++i) {
        if (!waiting.Push(t, t * kPushes + i, static_cast<std::int32_t>(i % 5)).ok()) {
          failures.fetch_add(1);
        }
      }
    });
    threads.emplace_back([&] {
      for (std::uint32_t i = 0; i < kPops; ++i) {
        if (!waiting.Pop()) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0u);
  EXPECT_EQ(waiting.Size(), kThreads * (kPushes - kPops));
  EXPECT_EQ(waiting.Clear(), kThreads * (kPushes - kPops));
  EXPECT_EQ(waiting.Size(), 0u);
}

}  // namespace
}  // namespace prioq::testing
