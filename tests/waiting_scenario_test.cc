// WaitingQueue's wake rules, one scenario each: several sleepers of a kind,
// several changes, and no Close until the outcome has been checked, so that
// Close, which releases everyone, cannot cover up a wakeup gone astray. The
// waiters are one-shot (each takes one entry and leaves), so no thread
// coming back for more covers one up either. Every wait is untimed, under a
// watchdog that fails the test within seconds with what every thread was
// doing; the sleepers are counted asleep through Waiting() before each
// change, so each scenario runs the same way every time. The scenarios:
// each push and each removal reaches one more sleeper, a push serves
// markers before Pops and a mark made by anyone wakes a Pop, a marked entry
// a woken Pop passed over is still taken, a waiter with none of its kind
// left asleep wakes a Pop for what is left, a new limit lets through as
// many Pushes as it makes room for, and a served timed wait returns
// promptly.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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

Queue MakeQueue() {
  auto [status, queue] = Queue::Create(&::CreateQueue, &::DeleteQueue);
  EXPECT_EQ(status, S_OK);
  return std::move(queue);
}

// The kinds of waiting call, and how each is made.
enum class Kind { kPop, kMarkNext, kPopNextUnmarked, kPush };
const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::kPop:
      return "Pop";
    case Kind::kMarkNext:
      return "MarkNext";
    case Kind::kPopNextUnmarked:
      return "PopNextUnmarked";
    case Kind::kPush:
      return "Push";
  }
  return "?";
}

// One-shot waiters: each makes one untimed waiting call on a thread of its
// own and records what it got.
class Crowd {
 public:
  Crowd(WaitingQueue& waiting, Watchdog& dog) : waiting_(waiting), dog_(dog) {}
  ~Crowd() {
    for (auto& waiter : waiters_) waiter->thread.join();
  }

  // Starts a waiter; a Push pushes `value` with key `value` and priority 0.
  void Start(Kind kind, std::uint32_t value = 0) {
    auto waiter = std::make_unique<Waiter>();
    Waiter& w = *waiter;
    w.kind = kind;
    w.slot =
        dog_.activity().Enrol(std::string(NameOf(kind)) + " #" + std::to_string(waiters_.size()));
    waiters_.push_back(std::move(waiter));
    w.thread = std::thread([this, &w, value] {
      dog_.activity().Say(w.slot, std::string("in ") + NameOf(w.kind) + ", untimed");
      Result result;
      switch (w.kind) {
        case Kind::kPop:
          result = waiting_.Pop();
          break;
        case Kind::kMarkNext:
          result = waiting_.MarkNext();
          break;
        case Kind::kPopNextUnmarked:
          result = waiting_.PopNextUnmarked();
          break;
        case Kind::kPush:
          result = Result{waiting_.Push(value, value, 0), std::nullopt};
          if (result.status.ok()) result.value = value;
          break;
      }
      dog_.activity().Say(w.slot, "returned " + result.status.name() +
                                      (result ? " " + std::to_string(*result.value) : ""));
      {
        std::lock_guard<std::mutex> guard(mutex_);
        w.result = result;
      }
      w.done.store(true);
    });
  }

  // How many waiters of `kind` have returned with a value (or, for Push,
  // with the entry queued).
  std::size_t Served(Kind kind) const { return ValuesOf(kind).size(); }

  // What the waiters of `kind` got, in no particular order.
  std::vector<std::uint32_t> ValuesOf(Kind kind) const {
    std::vector<std::uint32_t> values;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& w : waiters_) {
      if (w->kind == kind && w->done.load() && w->result) values.push_back(*w->result.value);
    }
    return values;
  }
  std::size_t Returned() const {
    std::size_t returned = 0;
    for (const auto& w : waiters_)
      if (w->done.load()) ++returned;
    return returned;
  }

 private:
  struct Waiter {
    Kind kind = Kind::kPop;
    std::size_t slot = 0;
    std::atomic<bool> done{false};
    Result result;
    std::thread thread;
  };
  WaitingQueue& waiting_;
  Watchdog& dog_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Waiter>> waiters_;
};

// Waiting() as one comparable triple.
struct Asleep {
  std::uint32_t forEntry = 0, forUnmarked = 0, forRoom = 0;
  bool operator==(const Asleep& other) const {
    return forEntry == other.forEntry && forUnmarked == other.forUnmarked &&
           forRoom == other.forRoom;
  }
};
Asleep AsleepIn(WaitingQueue& waiting) {
  const WaitingQueue::Waiters w = waiting.Waiting();
  return Asleep{w.forEntry, w.forUnmarked, w.forRoom};
}
std::string Describe(const Asleep& a) {
  return std::to_string(a.forEntry) + " Pop, " + std::to_string(a.forUnmarked) + " marker, " +
         std::to_string(a.forRoom) + " Push asleep";
}

bool UntilAsleep(Watchdog& dog, WaitingQueue& waiting, Asleep expected) {
  return dog.Until([&] { return AsleepIn(waiting) == expected; }, Describe(expected));
}

Asleep Sleeping(Kind kind, std::uint32_t n) {
  Asleep a;
  if (kind == Kind::kPop) a.forEntry = n;
  if (kind == Kind::kMarkNext || kind == Kind::kPopNextUnmarked) a.forUnmarked = n;
  if (kind == Kind::kPush) a.forRoom = n;
  return a;
}

// Each push reaches one more sleeper of the kind, however quickly the
// pushes follow each other; the sleepers left stay asleep.
TEST(WaitingScenarioTest, EachPushReachesOneMoreSleeper) {
  for (Kind kind : {Kind::kPop, Kind::kMarkNext, Kind::kPopNextUnmarked}) {
    SCOPED_TRACE(NameOf(kind));
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    Crowd crowd(waiting, dog);
    for (int i = 0; i < 3; ++i) crowd.Start(kind);
    ASSERT_TRUE(UntilAsleep(dog, waiting, Sleeping(kind, 3)));

    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    ASSERT_EQ(waiting.Push(2, 20, 5), S_OK);
    ASSERT_TRUE(dog.Until([&] { return crowd.Served(kind) == 2; }, "two sleepers served"));
    ASSERT_TRUE(UntilAsleep(dog, waiting, Sleeping(kind, 1)));
    std::vector<std::uint32_t> values = crowd.ValuesOf(kind);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::uint32_t>{10, 20}));

    ASSERT_EQ(waiting.Push(3, 30, 0), S_OK);
    ASSERT_TRUE(dog.Until([&] { return crowd.Returned() == 3; }, "the last sleeper served"));
    values = crowd.ValuesOf(kind);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::uint32_t>{10, 20, 30}));
    // Marking leaves the entries queued; the other two take them.
    EXPECT_EQ(waiting.IsEmpty(), kind != Kind::kMarkNext);
  }
}

// A push serves a waiter for an unmarked entry before a Pop (only a push
// serves those); the entry it marks is still one a Pop takes, so marking it
// wakes a Pop.
TEST(WaitingScenarioTest, APushServesAMarkerFirstAndTheMarkWakesAPop) {
  Queue queue = MakeQueue();
  WaitingQueue waiting(*queue);
  Watchdog dog(waiting);
  Crowd crowd(waiting, dog);
  for (int i = 0; i < 2; ++i) {
    crowd.Start(Kind::kPop);
    crowd.Start(Kind::kMarkNext);
  }
  ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{2, 2, 0}));
  for (std::uint32_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE("entry " + std::to_string(round));
    ASSERT_EQ(waiting.Push(round, 10 * round, 0), S_OK);
    ASSERT_TRUE(dog.Until([&] { return crowd.Served(Kind::kMarkNext) == round; },
                          "a marker marks the entry"));
    ASSERT_TRUE(dog.Until([&] { return crowd.Served(Kind::kPop) == round; },
                          "a Pop takes the marked entry"));
    EXPECT_TRUE(waiting.IsEmpty());
    EXPECT_TRUE(UntilAsleep(dog, waiting, Asleep{2 - round, 2 - round, 0}));
  }
  std::vector<std::uint32_t> marked = crowd.ValuesOf(Kind::kMarkNext);
  std::vector<std::uint32_t> popped = crowd.ValuesOf(Kind::kPop);
  std::sort(marked.begin(), marked.end());
  std::sort(popped.begin(), popped.end());
  EXPECT_EQ(marked, (std::vector<std::uint32_t>{10, 20}));
  EXPECT_EQ(popped, marked);
}

// A Pop woken for a marked entry may take a newer one pushed ahead of it,
// the one a waiter for an unmarked entry was woken for: the marked entry
// must still be taken. Two one-shot Pops, a marker and a PopNextUnmarked
// asleep; two pushes, the second ahead of the first, either back to back or
// the second as the marker's Pop gets up. Every interleaving must leave the
// queue empty with no Close: a Pop is still asleep to take whatever is left.
TEST(WaitingScenarioTest, AMarkedEntryPassedOverIsStillTaken) {
  constexpr int kRounds = 150;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    Crowd crowd(waiting, dog);
    crowd.Start(Kind::kPop);
    crowd.Start(Kind::kPop);
    crowd.Start(Kind::kMarkNext);
    crowd.Start(Kind::kPopNextUnmarked);
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{2, 2, 0}));
    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    if (round % 2 == 1) {
      // The second push as the Pop woken by the mark gets up (when it is
      // the marker that the first push woke).
      while (crowd.Returned() == 0 && !dog.Fired()) std::this_thread::yield();
    }
    ASSERT_EQ(waiting.Push(2, 20, 1), S_OK);
    ASSERT_TRUE(dog.Until(
        [&] { return crowd.Served(Kind::kPop) + crowd.Served(Kind::kPopNextUnmarked) == 2; },
        "both entries taken"));
    EXPECT_TRUE(waiting.IsEmpty());
    std::vector<std::uint32_t> removed = crowd.ValuesOf(Kind::kPop);
    for (std::uint32_t v : crowd.ValuesOf(Kind::kPopNextUnmarked)) removed.push_back(v);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::uint32_t>{10, 20}));
    waiting.Close();  // releases the waiter left over
  }
}

// A mark made by a consumer that never slept wakes a Pop too: the push woke
// the sleeping marker, which then finds the entry marked already.
TEST(WaitingScenarioTest, AMarkMadeByAnyoneWakesASleepingPop) {
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    Crowd crowd(waiting, dog);
    crowd.Start(Kind::kPop);
    crowd.Start(Kind::kMarkNext);
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{1, 1, 0}));
    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    (void)waiting.MarkNext(milliseconds(0));  // the sleeping marker may win
    ASSERT_TRUE(dog.Until([&] { return crowd.Served(Kind::kPop) == 1; }, "a Pop takes the entry"));
    EXPECT_TRUE(waiting.IsEmpty());
    waiting.Close();  // releases the marker when it lost
  }
}

// A waiter for an unmarked entry that takes one, with none of its kind left
// asleep, wakes a Pop for what is left: the second push found the first's
// wakeup on its way and woke nobody.
TEST(WaitingScenarioTest, ATakerWithNoneOfItsKindLeftWakesAPop) {
  for (Kind kind : {Kind::kPopNextUnmarked, Kind::kMarkNext}) {
    SCOPED_TRACE(NameOf(kind));
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    Crowd crowd(waiting, dog);
    crowd.Start(kind);
    crowd.Start(Kind::kPop);
    crowd.Start(Kind::kPop);
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{2, 1, 0}));
    ASSERT_EQ(waiting.Push(1, 10, 0), S_OK);
    ASSERT_EQ(waiting.Push(2, 20, 0), S_OK);
    // PopNextUnmarked takes one and a Pop the other; a marker marks one and
    // both Pops take one each.
    const std::size_t pops = kind == Kind::kMarkNext ? 2 : 1;
    ASSERT_TRUE(dog.Until([&] { return crowd.Served(Kind::kPop) == pops; }, "the Pops served"));
    ASSERT_TRUE(dog.Until([&] { return crowd.Returned() == pops + 1; }, "every waiter served"));
    EXPECT_TRUE(waiting.IsEmpty());
    waiting.Close();  // releases the Pop left over after PopNextUnmarked
  }
}

// Every way of making room lets one more waiting Push through, however
// quickly the removals follow each other; the Pushes left stay asleep.
TEST(WaitingScenarioTest, EachRemovalLetsOneMorePushThrough) {
  struct RoomCase {
    const char* name;
    // Removes one queued entry; false when it found none.
    std::function<bool(WaitingQueue&)> removeOne;
  };
  // Values are keys here; the entries queued come from 1 to 5.
  const auto eachKey = [](auto remove) {
    return [remove](WaitingQueue& q) {
      for (std::uint32_t key = 1; key <= 5; ++key) {
        if (remove(q, key)) return true;
      }
      return false;
    };
  };
  const RoomCase cases[] = {
      {"Pop", [](WaitingQueue& q) { return bool(q.Pop(milliseconds(0))); }},
      {"PopNextUnmarked", [](WaitingQueue& q) { return bool(q.PopNextUnmarked(milliseconds(0))); }},
      {"PopByKey", eachKey([](WaitingQueue& q, std::uint32_t k) { return bool(q.PopByKey(k)); })},
      {"PopByKeyIfUnmarked",
       eachKey([](WaitingQueue& q, std::uint32_t k) { return bool(q.PopByKeyIfUnmarked(k)); })},
      {"RemoveByValue",
       eachKey([](WaitingQueue& q, std::uint32_t v) { return q.RemoveByValue(v).ok(); })},
      {"MarkNext, then RemoveByValue",
       [](WaitingQueue& q) {
         const Result marked = q.MarkNext(milliseconds(0));
         return marked && q.RemoveByValue(*marked.value).ok();
       }},
  };
  for (const RoomCase& test : cases) {
    SCOPED_TRACE(test.name);
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    Crowd crowd(waiting, dog);
    waiting.SetMaxSize(2);
    ASSERT_EQ(waiting.Push(1, 1, 0), S_OK);
    ASSERT_EQ(waiting.Push(2, 2, 0), S_OK);
    for (std::uint32_t v = 3; v <= 5; ++v) crowd.Start(Kind::kPush, v);
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{0, 0, 3}));

    ASSERT_TRUE(test.removeOne(waiting));
    ASSERT_TRUE(test.removeOne(waiting));
    ASSERT_TRUE(dog.Until([&] { return crowd.Served(Kind::kPush) == 2; }, "two Pushes through"));
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{0, 0, 1}));
    ASSERT_TRUE(test.removeOne(waiting));
    ASSERT_TRUE(dog.Until([&] { return crowd.Returned() == 3; }, "the last Push through"));
    EXPECT_EQ(waiting.Push(6, 6, 0, milliseconds(0)), E_QUEUE_FULL);
  }
}

// A new limit may make room for many: every waiting Push tries again, and
// as many as there is room for get through. A lower limit makes none.
TEST(WaitingScenarioTest, ANewLimitLetsThroughAsManyPushesAsItMakesRoomFor) {
  struct LimitCase {
    std::uint32_t limit;
    std::size_t through;
  };
  for (const LimitCase test : {LimitCase{5, 3}, LimitCase{4, 2}, LimitCase{0, 3}}) {
    SCOPED_TRACE("limit " + std::to_string(test.limit));
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    Crowd crowd(waiting, dog);
    waiting.SetMaxSize(2);
    ASSERT_EQ(waiting.Push(1, 1, 0), S_OK);
    ASSERT_EQ(waiting.Push(2, 2, 0), S_OK);
    for (std::uint32_t v = 3; v <= 5; ++v) crowd.Start(Kind::kPush, v);
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{0, 0, 3}));
    waiting.SetMaxSize(1);  // lower: every Push tries, none gets through
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{0, 0, 3}));
    waiting.SetMaxSize(test.limit);
    ASSERT_TRUE(dog.Until([&] { return crowd.Served(Kind::kPush) == test.through; },
                          std::to_string(test.through) + " Pushes through"));
    ASSERT_TRUE(UntilAsleep(dog, waiting, Asleep{0, 0, std::uint32_t(3 - test.through)}));
    if (test.through < 3) {
      waiting.SetMaxSize(0);
      ASSERT_TRUE(dog.Until([&] { return crowd.Returned() == 3; }, "the rest through"));
    }
  }
}

// A timed wait that a change serves returns promptly, long before its
// timeout: a lost wakeup would leave it asleep until then (and the
// watchdog fires first).
TEST(WaitingScenarioTest, TimedWaitsReturnPromptlyWhenServed) {
  // Twice the watchdog's budget, so that a lost wakeup fails the watchdog
  // long before a waiter could time out and look served (a timed wait tries
  // once more at its deadline); a served wait must also return within
  // kPromptly of the change that served it.
  constexpr std::chrono::seconds kTimeout = 2 * Watchdog::kBudget;
  constexpr std::chrono::seconds kPromptly{2};  // generous, for a loaded machine
  for (Kind kind : {Kind::kPop, Kind::kMarkNext, Kind::kPopNextUnmarked, Kind::kPush}) {
    SCOPED_TRACE(NameOf(kind));
    Queue queue = MakeQueue();
    WaitingQueue waiting(*queue);
    Watchdog dog(waiting);
    if (kind == Kind::kPush) {
      waiting.SetMaxSize(1);
      ASSERT_EQ(waiting.Push(1, 1, 0), S_OK);
    }
    std::atomic<std::uint32_t> served{0};
    std::vector<std::thread> waiters;
    struct JoinAll {  // also when an assertion returns early
      std::vector<std::thread>& threads;
      ~JoinAll() {
        for (std::thread& thread : threads) {
          if (thread.joinable()) thread.join();
        }
      }
    } joinAll{waiters};
    for (std::uint32_t i = 0; i < 2; ++i) {
      waiters.emplace_back([&, i] {
        bool ok = false;
        switch (kind) {
          case Kind::kPop:
            ok = bool(waiting.Pop(kTimeout));
            break;
          case Kind::kMarkNext:
            ok = bool(waiting.MarkNext(kTimeout));
            break;
          case Kind::kPopNextUnmarked:
            ok = bool(waiting.PopNextUnmarked(kTimeout));
            break;
          case Kind::kPush:
            ok = waiting.Push(10 + i, 10 + i, 0, kTimeout).ok();
            break;
        }
        if (ok) served.fetch_add(1);
      });
    }
    ASSERT_TRUE(UntilAsleep(dog, waiting, Sleeping(kind, 2)));
    for (std::uint32_t change = 1; change <= 2; ++change) {
      const Clock::time_point changed = Clock::now();
      if (kind == Kind::kPush) {
        ASSERT_TRUE(waiting.Pop());
      } else {
        ASSERT_EQ(waiting.Push(change, change, 0), S_OK);
      }
      ASSERT_TRUE(dog.Until([&] { return served.load() == change; }, "the change served"));
      EXPECT_LT(Clock::now() - changed, kPromptly);
    }
  }
}

}  // namespace
}  // namespace prioq::testing
