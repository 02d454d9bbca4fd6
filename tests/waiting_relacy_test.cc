// The waiting queue (prioq_waiting.hpp, over prioq_internal/sleepers.hpp), model-
// checked: the header as hosts compile it, its synchronisation the
// checker's (support/relacy_sync.h), over a queue whose every call the checker
// orders (relacy_queue.h). Each scenario is a few threads with a few calls
// each; the checker runs it over many orders of their accesses (every
// order, for the smallest) and fails it on an assertion, a data race or a
// deadlock: a waiter asleep for good once every other thread is done,
// which is how a lost wakeup shows.
//
//   waiting_relacy_test SCENARIO [exhaustive|random ITERATIONS]

#include <chrono>
#include <cstdint>

#include "prioq_waiting.hpp"
#include "support/relacy_queue.h"
#include "support/relacy_scenarios.h"
#include "support/relacy_sync.h"

namespace prioq::model_check {
namespace {

using Waiting = BasicWaitingQueue<RelacySync>;
using std::chrono::hours;
using std::chrono::milliseconds;

// A queue and its waiting queue, fresh for every run of a scenario.
template <typename Test, rl::thread_id_t kThreads>
struct WaitingTest : rl::test_suite<Test, kThreads> {
  ModelQueue queue;
  Waiting waiting{queue};
};

// One Push reaches a Pop that waits for it.
struct PushReachesAWaitingPop : WaitingTest<PushReachesAWaitingPop, 2> {
  Result popped;
  void thread(unsigned index) {
    if (index == 0) {
      popped = waiting.Pop();
    } else {
      RL_ASSERT(waiting.Push(1, 10, 0).ok());
    }
  }
  void after() { RL_ASSERT(popped.status.ok() && popped.value == 10u); }
};

// Two pushes back to back reach two sleeping Pops: the second push may find
// the first one's wakeup on its way, and its taker must pass it on.
struct EachPushReachesOneMoreSleeper : WaitingTest<EachPushReachesOneMoreSleeper, 3> {
  Result popped[2];
  void thread(unsigned index) {
    if (index < 2) {
      popped[index] = waiting.Pop();
    } else {
      RL_ASSERT(waiting.Push(1, 10, 0).ok());
      RL_ASSERT(waiting.Push(2, 20, 0).ok());
    }
  }
  void after() {
    RL_ASSERT(popped[0].status.ok() && popped[1].status.ok());
    RL_ASSERT(*popped[0].value + *popped[1].value == 30u && popped[0].value != popped[1].value);
  }
};

// A push serves a waiting marker first; its mark, or the push itself when
// no marker waits, reaches a waiting Pop.
struct APushServesAMarkerAndTheMarkAPop : WaitingTest<APushServesAMarkerAndTheMarkAPop, 3> {
  Result marked;
  Result popped;
  void thread(unsigned index) {
    if (index == 0) {
      marked = waiting.MarkNext();
    } else if (index == 1) {
      popped = waiting.Pop();
    } else {
      RL_ASSERT(waiting.Push(1, 10, 0).ok());
      RL_ASSERT(waiting.Push(2, 20, 0).ok());
    }
  }
  void after() { RL_ASSERT(marked.status.ok() && popped.status.ok()); }
};

// A full queue: each of two removals lets one waiting Push through.
struct EachRemovalLetsOnePushThrough : WaitingTest<EachRemovalLetsOnePushThrough, 3> {
  Status pushed[2];
  void before() {
    waiting.SetMaxSize(1);
    RL_ASSERT(waiting.Push(1, 10, 0).ok());
  }
  void thread(unsigned index) {
    if (index < 2) {
      pushed[index] = waiting.Push(2 + index, 20 + index, 0);
    } else {
      RL_ASSERT(waiting.Pop().status.ok());
      RL_ASSERT(waiting.Pop().status.ok());
    }
  }
  void after() { RL_ASSERT(pushed[0].ok() && pushed[1].ok()); }
};

// A new limit wakes every waiting Push, and must leave no wakeup marked as
// on its way when the Push it counted has left meanwhile (here one that
// tries once): a later Push would sleep on beside the room a removal makes.
struct ANewLimitStrandsNoPush : WaitingTest<ANewLimitStrandsNoPush, 3> {
  Status waited;
  void before() {
    waiting.SetMaxSize(1);
    RL_ASSERT(waiting.Push(1, 10, 0).ok());
  }
  void thread(unsigned index) {
    if (index == 0) {
      const Status once = waiting.Push(2, 20, 0, milliseconds(0));
      RL_ASSERT(once.ok() || once == E_QUEUE_FULL);
    } else if (index == 1) {
      waiting.SetMaxSize(1);
      RL_ASSERT(waiting.Pop().status.ok());
      RL_ASSERT(waiting.Pop().status.ok());
    } else {
      waited = waiting.Push(3, 30, 0);
    }
  }
  void after() { RL_ASSERT(waited.ok()); }
};

// Close releases every waiter for an entry, whenever it comes.
struct CloseReleasesEveryWaiter : WaitingTest<CloseReleasesEveryWaiter, 3> {
  Result popped;
  Result marked;
  void thread(unsigned index) {
    if (index == 0) {
      popped = waiting.Pop();
    } else if (index == 1) {
      marked = waiting.MarkNext();
    } else {
      waiting.Close();
    }
  }
  void after() {
    RL_ASSERT(popped.status == E_QUEUE_EMPTY);
    RL_ASSERT(marked.status == E_QUEUE_EMPTY);
  }
};

// Close releases a Push that waits for room in a full queue, as closed.
struct CloseReleasesAWaitingPush : WaitingTest<CloseReleasesAWaitingPush, 2> {
  Status pushed;
  void before() {
    waiting.SetMaxSize(1);
    RL_ASSERT(waiting.Push(1, 10, 0).ok());
  }
  void thread(unsigned index) {
    if (index == 0) {
      pushed = waiting.Push(2, 20, 0);
    } else {
      waiting.Close();
    }
  }
  void after() { RL_ASSERT(pushed == E_UNEXPECTED); }
};

// Waiters that give up: one that tries once and one whose timed sleeps the
// checker may end at any moment. Whatever either takes up on its way out
// goes on to the untimed one, which must get the entry left for it.
struct WaitersThatGiveUpPassOnWhatTheyTookUp
    : WaitingTest<WaitersThatGiveUpPassOnWhatTheyTookUp, 4> {
  Result results[3];
  void thread(unsigned index) {
    if (index == 0) {
      results[0] = waiting.Pop(milliseconds(0));
    } else if (index == 1) {
      results[1] = waiting.Pop(hours(1));
    } else if (index == 2) {
      results[2] = waiting.Pop();
    } else {
      RL_ASSERT(waiting.Push(1, 10, 0).ok());
      RL_ASSERT(waiting.Push(2, 20, 0).ok());
      RL_ASSERT(waiting.Push(3, 30, 0).ok());
    }
  }
  void after() {
    RL_ASSERT(results[1].status.ok() && results[2].status.ok());
    std::uint32_t taken = 0;
    for (const Result& result : results) {
      if (result.status.ok()) taken += 1;
    }
    RL_ASSERT(taken + (queue.IsEmpty() ? 0u : 1u) == 3u);
  }
};

// A drain beside a Pop that tries once and a Push that waits for room: each
// entry goes to exactly one taker, the room the drain makes lets the Push
// through, and once all are done Size is what is left.
struct ADrainHandsEachEntryToOneTaker : WaitingTest<ADrainHandsEachEntryToOneTaker, 3> {
  std::uint32_t drained = 0;
  std::uint32_t drainedSum = 0;
  Result popped;
  void before() {
    waiting.SetMaxSize(2);
    RL_ASSERT(waiting.Push(1, 1, 0).ok());
    RL_ASSERT(waiting.Push(2, 2, 0).ok());
  }
  void thread(unsigned index) {
    if (index == 0) {
      drained = waiting.Drain([this](std::uint32_t value) { drainedSum += value; });
    } else if (index == 1) {
      popped = waiting.Pop(milliseconds(0));
    } else {
      RL_ASSERT(waiting.Push(4, 4, 0).ok());
    }
  }
  void after() {
    const std::uint32_t poppedCount = popped.status.ok() ? 1 : 0;
    const std::uint32_t poppedValue = popped.status.ok() ? *popped.value : 0;
    std::uint32_t left = 0;
    std::uint32_t leftSum = 0;
    waiting.Drain([&](std::uint32_t value) {
      ++left;
      leftSum += value;
    });
    RL_ASSERT(drained + poppedCount + left == 3u);
    RL_ASSERT(drainedSum + poppedValue + leftSum == 7u);
    RL_ASSERT(waiting.Size() == 0u);
  }
};

}  // namespace
}  // namespace prioq::model_check

int main(int argc, char** argv) {
  using namespace prioq::model_check;
  Scenarios scenarios;
  scenarios.Add<PushReachesAWaitingPop>("PushReachesAWaitingPop");
  scenarios.Add<EachPushReachesOneMoreSleeper>("EachPushReachesOneMoreSleeper");
  scenarios.Add<APushServesAMarkerAndTheMarkAPop>("APushServesAMarkerAndTheMarkAPop");
  scenarios.Add<EachRemovalLetsOnePushThrough>("EachRemovalLetsOnePushThrough");
  scenarios.Add<ANewLimitStrandsNoPush>("ANewLimitStrandsNoPush");
  scenarios.Add<CloseReleasesEveryWaiter>("CloseReleasesEveryWaiter");
  scenarios.Add<CloseReleasesAWaitingPush>("CloseReleasesAWaitingPush");
  scenarios.Add<WaitersThatGiveUpPassOnWhatTheyTookUp>("WaitersThatGiveUpPassOnWhatTheyTookUp");
  scenarios.Add<ADrainHandsEachEntryToOneTaker>("ADrainHandsEachEntryToOneTaker");
  return scenarios.Run(argc, argv);
}
