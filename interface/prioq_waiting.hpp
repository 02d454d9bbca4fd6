// prioq_waiting.hpp: WaitingQueue, for C++17 hosts (part of prioq.hpp): Pop,
// MarkNext, PopNextUnmarked that wait for an entry, Push that waits for
// room, Close that wakes every waiter. It sleeps on the primitive of
// prioq_internal/sleepers.hpp, until a deadline of
// prioq_internal/deadline.hpp.

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq_waiting.hpp
// clang-format on
#include "prioq_internal/require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_WAITING_HPP_
#define PRIOQ_INTERFACE_PRIOQ_WAITING_HPP_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "prioq.h"
#include "prioq_internal/deadline.hpp"
#include "prioq_internal/sleepers.hpp"
#include "prioq_queue.hpp"
#include "prioq_result.hpp"

namespace prioq {

// Adds waiting to a queue: Pop, MarkNext and PopNextUnmarked that wait until
// they find an entry, Push that waits while the queue is full, each for at
// most a timeout (or without one); Close, which wakes every waiter; and
// Size, Drain and Clear. Best, it owns its queue (built from a prioq::Queue,
// which it gives back to DeleteQueue when it is destroyed), so that no call
// can reach the queue past it. Built over a CQueue& instead, it does not own
// the queue, which must outlive it.
//
// The rule: while a WaitingQueue is in use, every call that changes the
// queue goes through it - every producer, every consumer, every remover,
// SetMaxSize and Close. A change made past it wakes nobody: a waiter for an
// entry pushed directly, or for room made by a direct removal, sleeps on
// until its timeout (or for good), and Size does not count it. Only IsEmpty
// and GetMaxSize, which change nothing, may also be called on the queue
// directly. An owning WaitingQueue leaves no other way in.
//
// After Close, waits for an entry no longer wait: they return what the queue
// holds, or at once their failure when nothing is left for them (a MarkNext
// finds nothing left once every remaining entry is marked). Pushes fail at
// once with E_UNEXPECTED, full or not: a waiting Push has already chosen to
// wait for room, and for it a closed queue is closed (the library itself
// answers E_QUEUE_FULL first when a closed queue is also full). So a waiting
// call without a timeout returns no value only once the queue is closed and
// has nothing for it.
//
// Design. Waiting happens here, on the host's side, on condition variables
// under this object's own mutex - never inside the library, whose lock is
// held only for the one quick call it makes, and never with this mutex
// held. A call first simply tries the library. Only when it must wait does
// it announce itself (a count of sleepers per kind of wait: for any entry,
// for an unmarked entry, for room), try once more, and sleep. A change that
// succeeds looks at the count of the kind it serves, and only when someone
// is announced and no wakeup is on its way to that kind already does it
// take the mutex and wake one. A waiter that wakes looks after the changes
// that found its wakeup on its way: it tries again and, while it still
// sees work, wakes the next sleeper - a cascade, with nothing owed or
// counted. So a producer far faster than its consumers wakes one sleeper,
// not one per entry, and consumers already awake take entries without
// sleeping; when nobody waits a call costs the library call and a few
// atomic reads: no mutex, no notification. There is no polling.
//
// Why no wakeup is lost, as invariants, each with the tests that fail when
// it is broken (the model check, tests/waiting_relacy_test.cc, runs this
// header over every order of a few threads' accesses, or a million drawn at
// random):
//  1. Announced before the last try. A waiter counts itself among its
//     kind's sleepers before its last try, and stays counted until it has
//     taken the mutex after its sleep. The library's lock orders that try
//     against a change: a change the try missed sees the count. (Every
//     scenario of waiting_relacy_test but those of Close and the drain;
//     waiting_scenario_test; WaitingStressTest.)
//  2. No sleep through a wakeup. A wakeup is sent under the mutex and
//     recorded (the kind's epoch, read and bumped under the mutex only); a
//     waiter sleeps only if, under the mutex, none came since it announced
//     itself. (waiting_relacy_test: every scenario of pushes and removals;
//     SleepersTest: AWakeupSentAfterTheAnnouncementIsNotSleptThrough,
//     EveryWaiterWokenInARaceWithItsSleepIsReleased.)
//  3. Every change wakes the kind it serves: a push a waiter for an
//     unmarked entry (only a push serves those), or else a Pop; a MarkNext
//     a Pop (a marked entry is still one a Pop takes); a removal a Push; a
//     new limit every Push, and a drain too; Close every waiter, having set
//     the closed state under the mutex, which a waiter checks there before
//     it sleeps. (waiting_relacy_test: PushReachesAWaitingPop, APushServes-
//     AMarkerAndTheMarkAPop, EachRemovalLetsOnePushThrough, CloseReleases-
//     EveryWaiter, CloseReleasesAWaitingPush, ADrainHandsEachEntryToOne-
//     Taker; WaitingQueueTest.ANewLimitWakesEveryWaitingPush, RoomMadeWakes-
//     AWaitingPush; waiting_scenario_test.)
//  4. One wakeup on its way per kind, and its taker looks after it. A
//     change that finds one on its way wakes nobody. WakeOne and WakeAll
//     mark one only for a waiter counted under the mutex, who is still to
//     leave and clear it. Whoever clears it, under the mutex, then tries
//     again or leaves, and wakes the next sleeper of the kind (or else a
//     Pop) while it still sees work: so a change that woke nobody is seen
//     by a look made after it, and a Pop woken for a marked entry that takes
//     a newer one ahead of it still sees the marked one. (waiting_relacy_-
//     test: EachPushReachesOneMoreSleeper, ANewLimitStrandsNoPush, Waiters-
//     ThatGiveUpPassOnWhatTheyTookUp; SleepersTest: OneWakeupIsOnItsWayPer-
//     KindUntilAWaiterClearsIt, AWaiterGoneBeforeWakeAllHasTheMutexLeavesNo-
//     WakeupOnItsWay; WaitingScenarioTest.AMarkedEntryPassedOverIsStill-
//     Taken, ATakerWithNoneOfItsKindLeftWakesAPop.)
//  5. A waiter back from its sleep, for whatever reason, tries again before
//     it sleeps again or gives up at its timeout; one that leaves having
//     taken up a wakeup passes it on as in 4. (waiting_relacy_test.Waiters-
//     ThatGiveUpPassOnWhatTheyTookUp, where the checker ends timed sleeps
//     at will; WaitingQueueTest.EveryWaitGivesUpAfterItsTimeout; Timed-
//     WaitsReturnPromptlyWhenServed; WaitingStressTest with timed waits.)
//
// Thread-safe: any number of threads may call any operation at once. It
// must not be destroyed while a call on it is running.
//
// `Sync` is what it synchronises with (detail::StdSync for hosts, through
// the name WaitingQueue; the model check gives it one of its own).
template <typename Sync>
class BasicWaitingQueue {
 public:
  // Over a queue it does not own, which must outlive it; Size counts only
  // what passes through it from now on.
  explicit BasicWaitingQueue(CQueue& queue) noexcept : queue_(queue) {}
  // Owns `queue` (which must hold one: check Queue::Create's status first),
  // and gives it back to DeleteQueue when destroyed. An owning WaitingQueue
  // built over a fresh queue counts every entry in Size.
  explicit BasicWaitingQueue(Queue queue) noexcept : owned_(std::move(queue)), queue_(*owned_) {}
  BasicWaitingQueue(const BasicWaitingQueue&) = delete;
  BasicWaitingQueue& operator=(const BasicWaitingQueue&) = delete;

  // Push, waiting while the queue is full (E_QUEUE_FULL) and open. Returns
  // S_OK once the entry is queued, E_QUEUE_FULL when the timeout passes,
  // E_UNEXPECTED once the queue is closed (through this object), whether or
  // not it is full, and E_OUTOFMEMORY as the library does. A zero or
  // negative timeout tries once.
  Status Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    return PushUntil(key, value, priority, Deadline::Never());
  }
  template <typename Rep, typename Period>
  Status Push(std::uint32_t key, std::uint32_t value, std::int32_t priority,
              const std::chrono::duration<Rep, Period>& timeout) {
    return PushUntil(key, value, priority, Deadline::After(timeout));
  }

  // Pop, waiting while the queue is empty and open. Returns the value, or
  // E_QUEUE_EMPTY when the timeout passes or the queue is closed and empty.
  // It takes the foremost entry, claimed (marked) or not, as the library's
  // Pop does.
  Result Pop() { return PopUntil(Deadline::Never()); }
  template <typename Rep, typename Period>
  Result Pop(const std::chrono::duration<Rep, Period>& timeout) {
    return PopUntil(Deadline::After(timeout));
  }

  // MarkNext, waiting while no entry is unmarked and the queue is open.
  // Returns the value marked, or E_QUEUE_EMPTY / E_QUEUE_NOT_FOUND (every
  // entry is marked) when the timeout passes or the queue is closed.
  Result MarkNext() { return MarkNextUntil(Deadline::Never()); }
  template <typename Rep, typename Period>
  Result MarkNext(const std::chrono::duration<Rep, Period>& timeout) {
    return MarkNextUntil(Deadline::After(timeout));
  }

  // PopNextUnmarked, waiting as MarkNext does.
  Result PopNextUnmarked() { return PopNextUnmarkedUntil(Deadline::Never()); }
  template <typename Rep, typename Period>
  Result PopNextUnmarked(const std::chrono::duration<Rep, Period>& timeout) {
    return PopNextUnmarkedUntil(Deadline::After(timeout));
  }

  // The other changes, which do not wait but must come through here so that
  // waiters for room hear of the room they make.
  Result PopByKey(std::uint32_t key) { return Removed(detail::PopByKey(queue_, key)); }
  Status RemoveByValue(std::uint32_t value) {
    const Status status = queue_.RemoveByValue(value);
    if (status.ok()) {
      size_.fetch_sub(1);
      Wake(room_);
    }
    return status;
  }
  Result PopByKeyIfUnmarked(std::uint32_t key) {
    return Removed(detail::PopByKeyIfUnmarked(queue_, key));
  }
  // A new limit may make room: every waiting Push tries again.
  void SetMaxSize(std::uint32_t maxSize) {
    queue_.SetMaxSize(maxSize);
    WakeAll(room_);
  }

  // Close the queue and wake every waiter; see above for what waits do then.
  // The library's Close comes first, outside the mutex, as every call of
  // the library does; a waiter sees the closed state under the mutex, so
  // none goes to sleep on a closed queue unwoken.
  void Close() {
    queue_.Close();
    {
      std::lock_guard<Mutex> lock(mutex_);
      closed_.store(true);
    }
    entry_.NotifyAll();
    unmarked_.NotifyAll();
    room_.NotifyAll();
  }

  // Removes up to `most` entries (all by default), foremost first, handing
  // each value to `take` (any callable taking a std::uint32_t) or appending
  // it to `into` (any container with push_back); returns how many. It does
  // not wait: it stops at the first Pop that finds the queue empty. Each
  // entry is one Pop of the library's, claimed (marked) entries included, so
  // against concurrent callers it is not one step: another consumer may take
  // entries between two of its Pops, and entries pushed meanwhile may be
  // drained too, each still handed to exactly one caller, and the values it
  // hands out stand in queue order among themselves. A value is removed
  // before `take` sees it: should `take` (or push_back) throw, the drain
  // stops there and that value is gone. The room it makes wakes every
  // waiting Push.
  static constexpr std::uint32_t kAll = 0xFFFFFFFFu;
  template <typename Take>
  std::uint32_t Drain(Take&& take, std::uint32_t most = kAll) {
    std::uint32_t drained = 0;
    struct WakeOnLeave {
      BasicWaitingQueue& self;
      const std::uint32_t& drained;
      ~WakeOnLeave() {
        if (drained != 0) self.WakeAll(self.room_);
      }
    } wake{*this, drained};
    while (drained < most) {
      const Result result = detail::Pop(queue_);
      if (!result) break;
      size_.fetch_sub(1);
      ++drained;
      take(*result.value);
    }
    return drained;
  }
  template <typename Container>
  std::uint32_t DrainInto(Container& into, std::uint32_t most = kAll) {
    return Drain([&into](std::uint32_t value) { into.push_back(value); }, most);
  }

  // Removes every entry, claimed ones included, as Drain does, and returns
  // how many. Against concurrent pushes it ends once a Pop finds the queue
  // empty, so what they queue afterwards stays.
  std::uint32_t Clear() {
    return Drain([](std::uint32_t) {});
  }

  // The entries queued through this object: pushes that succeeded less the
  // removals, claims (MarkNext) not subtracted, as they stay queued. Exact
  // whenever no call is under way on it, and for an owning WaitingQueue
  // built over a fresh queue that is the queue's own count. While calls are
  // under way it is a snapshot that counts each change once the library has
  // made it and its call has counted it: a Pop may be counted before the
  // Push of its entry, and a dip below zero then reads as 0.
  std::uint32_t Size() const noexcept {
    const std::int64_t size = size_.load();
    return size < 0 ? 0u : static_cast<std::uint32_t>(size);
  }

  // How many calls wait right now, by what they wait for: each has
  // announced itself and is about to sleep, asleep, or just woken. A
  // snapshot, for monitoring and tests.
  struct Waiters {
    std::uint32_t forEntry;     // Pop
    std::uint32_t forUnmarked;  // MarkNext, PopNextUnmarked
    std::uint32_t forRoom;      // Push
  };
  Waiters Waiting() {
    std::lock_guard<Mutex> lock(mutex_);
    return Waiters{entry_.Announced(), unmarked_.Announced(), room_.Announced()};
  }

  bool IsClosed() const noexcept { return closed_.load(); }
  std::uint32_t GetMaxSize() { return queue_.GetMaxSize(); }
  bool IsEmpty() { return queue_.IsEmpty(); }

 private:
  using Deadline = detail::Deadline;
  using Sleepers = detail::BasicSleepers<Sync>;
  using Mutex = typename Sync::Mutex;

  // The statuses that mean "nothing for you yet": worth waiting out.
  static bool WorthWaiting(Status status) noexcept {
    return status == E_QUEUE_EMPTY || status == E_QUEUE_NOT_FOUND || status == E_QUEUE_FULL;
  }
  static Status StatusOf(Status status) noexcept { return status; }
  static Status StatusOf(const Result& result) noexcept { return result.status; }

  // Tries `attempt` until it is not worth waiting, the queue is closed or
  // the deadline passes, sleeping among `sleepers` in between.
  template <typename Attempt>
  auto Await(Sleepers& sleepers, const Deadline& deadline, Attempt attempt) -> decltype(attempt()) {
    auto outcome = attempt();
    for (;;) {
      if (!WorthWaiting(StatusOf(outcome)) || closed_.load()) return outcome;
      const std::uint32_t seen = sleepers.Announce();
      outcome = attempt();  // announced: a change from now on wakes us
      bool again = false;   // woken, or closed: worth another try
      bool tookUp = false;  // cleared the wakeup on its way to this kind
      {
        std::unique_lock<Mutex> lock(mutex_);
        if (WorthWaiting(StatusOf(outcome))) {
          again = closed_.load() || sleepers.Sleep(lock, seen, deadline);
        }
        tookUp = sleepers.Leave();
      }
      if (!again) {
        // Leaving, served or at the deadline: a wakeup taken up goes on.
        if (tookUp) PassOn(sleepers, true);
        return outcome;
      }
      outcome = attempt();
      PassOn(sleepers, !WorthWaiting(StatusOf(outcome)));
    }
  }

  // A waiter that has taken up a wakeup, or tried again after one: the
  // changes that found a wakeup on its way woke nobody, so it looks after
  // them. Having taken something (or leaving), it wakes the next sleeper of
  // its kind, or else a Pop, while it still sees work for them: entries
  // queued, or, after a push, perhaps more room (the next Push finds out).
  // Having found nothing, it leaves nothing behind: what the changes before
  // its try brought was taken, or marked, and each mark wakes a Pop.
  void PassOn(Sleepers& sleepers, bool served) {
    if (!served) return;
    if (&sleepers == &room_) {
      Wake(room_);
      return;
    }
    Sleepers* const fallback = sleepers.fallback();
    if (!sleepers.Wakeable() && (fallback == nullptr || !fallback->Wakeable())) return;
    if (!queue_.IsEmpty()) Wake(sleepers, fallback);
  }

  // After a change that lets one sleeper through: wakes one of `preferred`,
  // or else one of `otherwise` (see Sleepers::WakeOne).
  void Wake(Sleepers& preferred, Sleepers* otherwise = nullptr) {
    preferred.WakeOne(mutex_, otherwise);
  }
  void WakeAll(Sleepers& sleepers) { sleepers.WakeAll(mutex_); }

  Status PushUntil(std::uint32_t key, std::uint32_t value, std::int32_t priority,
                   const Deadline& deadline) {
    Status status = Await(room_, deadline, [&] { return queue_.Push(key, value, priority); });
    // Full, and closed by the time it gives up (before its first try,
    // while it slept, or just after its last): for a waiting Push that is
    // closed. Closed is never undone, so the answer stays true.
    if (status == E_QUEUE_FULL && closed_.load()) status = E_UNEXPECTED;
    if (status.ok()) {
      size_.fetch_add(1);
      // One new entry serves one sleeper. Only a push serves those waiting
      // for an unmarked entry, so they come first; if one of them marks the
      // entry, a sleeping Pop is woken then (see MarkNextUntil).
      Wake(unmarked_, &entry_);
    }
    return status;
  }

  Result PopUntil(const Deadline& deadline) {
    return Removed(Await(entry_, deadline, [&] { return detail::Pop(queue_); }));
  }
  // The entry MarkNext hands out stays queued, so it makes no room. A marked entry is still one
  // that Pop takes, so a sleeping Pop is woken.
  Result MarkNextUntil(const Deadline& deadline) {
    Result result = Await(unmarked_, deadline, [&] { return detail::MarkNext(queue_); });
    if (result) Wake(entry_);
    return result;
  }
  Result PopNextUnmarkedUntil(const Deadline& deadline) {
    return Removed(Await(unmarked_, deadline, [&] { return detail::PopNextUnmarked(queue_); }));
  }

  Result Removed(Result result) {
    if (result) {
      size_.fetch_sub(1);
      Wake(room_);
    }
    return result;
  }

  Queue owned_;  // empty over a queue it does not own
  CQueue& queue_;
  Mutex mutex_;
  Sleepers entry_;              // Pop: any entry will do
  Sleepers unmarked_{&entry_};  // MarkNext, PopNextUnmarked: an unmarked entry
  Sleepers room_;               // Push
  typename Sync::template Atomic<bool> closed_{false};
  // Pushes less removals made through this object (see Size).
  typename Sync::template Atomic<std::int64_t> size_{0};
};

using WaitingQueue = BasicWaitingQueue<detail::StdSync>;

}  // namespace prioq

#endif  // PRIOQ_INTERFACE_PRIOQ_WAITING_HPP_
