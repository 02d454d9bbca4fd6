// prioq_internal/sleepers.hpp: the primitive that WaitingQueue's waiters
// sleep on, one per kind of change they wait for. Internal: a unit of the
// waiting queue, included by prioq_waiting.hpp; hosts use WaitingQueue.

// Below C++17 the build stops here, with one message naming this header.
// The name is spelt into that message as written here.
// clang-format off
#define PRIOQ_INTERNAL_HEADER prioq_internal/sleepers.hpp
// clang-format on
#include "require_cxx17.hpp"

#ifndef PRIOQ_INTERFACE_PRIOQ_INTERNAL_SLEEPERS_HPP_
#define PRIOQ_INTERFACE_PRIOQ_INTERNAL_SLEEPERS_HPP_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "deadline.hpp"

namespace prioq {

namespace detail {

// What the waiting layer synchronises with: the standard library's mutex,
// condition variable and atomics. The layer is written against this set so
// that a model checker can run the very code hosts compile with a set of
// its own, which schedules every access (tests/waiting_relacy_test.cc).
struct StdSync {
  using Mutex = std::mutex;
  using ConditionVariable = std::condition_variable;
  template <typename T>
  using Atomic = std::atomic<T>;
};

// The threads asleep (or about to be) for one kind of change, and the
// wakeups sent to them. A waiter announces itself (Announce) before its
// last try, sleeps (Sleep) and leaves (Leave); a change wakes one of a kind
// (WakeOne) or all of it (WakeAll). Every Sleepers of one WaitingQueue is
// used with one mutex: the calls that take `lock` or `mutex` need that one.
//
// Its promises, on which WaitingQueue's rests:
//  - No sleep through a wakeup. Wakeups are sent under the mutex and
//    counted (the epoch), which is read and bumped under it only; Sleep
//    does not sleep if one was sent since the caller's Announce, so a
//    wakeup sent in between is never lost.
//  - One wakeup on its way per kind, and only while a waiter is announced
//    to clear it. WakeOne and WakeAll look at the count again under the
//    mutex and send nothing to a kind nobody waits for (a waiter leaves
//    under the mutex, so one counted there is still to leave); WakeOne
//    sends none while one sent before is not cleared yet. The waiter that
//    clears it in Leave is told so and looks after the changes that found
//    it on its way.
//
// Thread-safe: Announce, Announced and Wakeable from any thread at any
// time; WakeOne, WakeAll and NotifyAll from any thread that does not hold
// the mutex (the first two take it); Sleep and Leave under the mutex,
// Leave once for each Announce.
template <typename Sync>
class BasicSleepers {
 public:
  using Mutex = typename Sync::Mutex;
  using Lock = std::unique_lock<Mutex>;

  // `fallback`: who else may take what is left when none of this kind
  // sleeps (a Pop takes any entry), for WakeOne's `otherwise`.
  explicit BasicSleepers(BasicSleepers* fallback = nullptr) noexcept : fallback_(fallback) {}
  BasicSleepers(const BasicSleepers&) = delete;
  BasicSleepers& operator=(const BasicSleepers&) = delete;

  BasicSleepers* fallback() const noexcept { return fallback_; }

  // Counts the caller among the sleepers, before its last try; returns the
  // wakeups sent so far, for its Sleep. Reading the epoch without the
  // mutex is safe: a wakeup sent after this read is seen by Sleep, under
  // the mutex, as a moved epoch.
  std::uint32_t Announce() noexcept {
    const std::uint32_t seen = epoch_.load();
    count_.fetch_add(1);
    return seen;
  }

  // Under the mutex (`lock`): unless a wakeup was sent since Announce gave
  // `seen`, sleeps until woken or `deadline`. True when a wakeup came or
  // the sleep ended; false, without sleeping, when the deadline had passed.
  bool Sleep(Lock& lock, std::uint32_t seen, const Deadline& deadline) {
    return epoch_.load() != seen || deadline.Wait(ready_, lock);
  }

  // Under the mutex: the caller is counted no longer. True when it cleared
  // the wakeup on its way to this kind, which it then looks after.
  bool Leave() noexcept {
    count_.fetch_sub(1);
    return signalled_.exchange(false);
  }

  // The waiters announced now: a snapshot.
  std::uint32_t Announced() const noexcept { return count_.load(); }

  // Someone to wake, and no wakeup on its way already: a snapshot, which
  // WakeOne checks again under the mutex.
  bool Wakeable() const noexcept { return count_.load() != 0 && !signalled_.load(); }

  // After a change that lets one sleeper through: wakes one of these, or
  // else one of `otherwise`, unless a wakeup is on its way to that kind
  // already (its taker looks after this change). Sent under `mutex`, so a
  // waiter between its announcement and its sleep either sees the epoch
  // moved or is asleep when the notification comes. Returns the kind woken,
  // or null when it woke nobody.
  BasicSleepers* WakeOne(Mutex& mutex, BasicSleepers* otherwise = nullptr) {
    // A look without the mutex first, so that a change nobody waits for,
    // or one whose wakeup is on its way already, costs no mutex: a waiter
    // that announces after it tries after the change, and the taker of the
    // wakeup on its way looks after it.
    BasicSleepers* target = this;
    if (count_.load() == 0) {
      if (otherwise == nullptr || otherwise->count_.load() == 0) return nullptr;
      target = otherwise;
    }
    if (target->signalled_.load()) return nullptr;
    {
      std::lock_guard<Mutex> lock(mutex);
      target = count_.load() != 0 ? this : otherwise;
      if (target == nullptr || !target->SignalLocked()) return nullptr;
    }
    target->ready_.notify_one();
    return target;
  }

  // Wakes every waiter announced, under `mutex` as WakeOne does. True when
  // it woke anybody.
  bool WakeAll(Mutex& mutex) {
    if (count_.load() == 0) return false;
    {
      std::lock_guard<Mutex> lock(mutex);
      // Whoever was counted before the mutex may have left since: the mark
      // is set only for a waiter who is still to leave and clear it.
      if (count_.load() == 0) return false;
      signalled_.store(true);
      epoch_.fetch_add(1);
    }
    ready_.notify_all();
    return true;
  }

  // Wakes whoever sleeps now, sending no wakeup: for a change that waiters
  // check for themselves under the mutex before they sleep, such as Close,
  // made under the mutex before this call.
  void NotifyAll() noexcept { ready_.notify_all(); }

 private:
  // Under the mutex: marks a wakeup as on its way to these sleepers and
  // counts it, unless none is announced or one is on its way already.
  bool SignalLocked() noexcept {
    if (count_.load() == 0 || signalled_.load()) return false;
    signalled_.store(true);
    epoch_.fetch_add(1);
    return true;
  }

  typename Sync::ConditionVariable ready_;
  // The waiters announced (counted up without the mutex, down under it);
  // whether a wakeup is on its way that no waiter has cleared yet (set and
  // cleared under the mutex); and how many wakeups were ever sent (bumped
  // under the mutex), which a waiter compares before it sleeps.
  typename Sync::template Atomic<std::uint32_t> count_{0};
  typename Sync::template Atomic<bool> signalled_{false};
  typename Sync::template Atomic<std::uint32_t> epoch_{0};
  BasicSleepers* const fallback_;
};

using Sleepers = BasicSleepers<StdSync>;

}  // namespace detail

}  // namespace prioq

#endif  // PRIOQ_INTERFACE_PRIOQ_INTERNAL_SLEEPERS_HPP_
