// The synchronisation set of the waiting layer (detail::StdSync) and the
// lock word's futex word, over the model checker's own primitives, so that
// the checker schedules, and checks, every access the very code hosts
// compile makes. Relacy (Debian's relacy-dev) runs each test thread as a
// fiber and explores the orders of these accesses; every access passes the
// place it is made from (RL_INFO, or the caller's place through Here), which
// the checker prints in a failing history.

#ifndef PRIOQ_TESTS_SUPPORT_RELACY_SYNC_H_
#define PRIOQ_TESTS_SUPPORT_RELACY_SYNC_H_

#include <cstdint>
#include <mutex>

#include "support/relacy.h"

namespace prioq::model_check {

// Where a call on these primitives was made, for the checker's history: the
// line in the header under check, not in this file.
struct Here {
  Here(const char* function = __builtin_FUNCTION(), const char* file = __builtin_FILE(),
       unsigned line = __builtin_LINE())
      : info(function, file, line) {}
  rl::debug_info info;
};

// Mutex, condition variable and atomics with the calls of the standard
// library's that the waiting layer makes (every atomic access sequentially
// consistent, as there).
struct RelacySync {
  class Mutex {
   public:
    void lock(Here here = Here()) { mutex_.lock(here.info); }
    void unlock(Here here = Here()) { mutex_.unlock(here.info); }
    rl::mutex& native() { return mutex_; }

   private:
    rl::mutex mutex_;
  };

  // The checker may end a wait spuriously, and a timed one whenever it
  // likes, as if its time had come.
  class ConditionVariable {
   public:
    void wait(std::unique_lock<Mutex>& lock, Here here = Here()) {
      ready_.wait(lock.mutex()->native(), here.info);
    }
    template <typename TimePoint>
    void wait_until(std::unique_lock<Mutex>& lock, const TimePoint& at, Here here = Here()) {
      ready_.wait_until(lock.mutex()->native(), at, here.info);
    }
    void notify_one(Here here = Here()) { ready_.notify_one(here.info); }
    void notify_all(Here here = Here()) { ready_.notify_all(here.info); }

   private:
    rl::condition_variable ready_;
  };

  template <typename T>
  class Atomic {
   public:
    Atomic(T value) : value_(value) {}  // NOLINT: as std::atomic's
    T load(Here here = Here()) const { return value_(here.info).load(rl::mo_seq_cst); }
    void store(T value, Here here = Here()) { value_(here.info).store(value, rl::mo_seq_cst); }
    T exchange(T value, Here here = Here()) {
      return value_(here.info).exchange(value, rl::mo_seq_cst);
    }
    T fetch_add(T value, Here here = Here()) {
      return value_(here.info).fetch_add(value, rl::mo_seq_cst);
    }
    T fetch_sub(T value, Here here = Here()) {
      return value_(here.info).fetch_sub(value, rl::mo_seq_cst);
    }

   private:
    rl::atomic<T> value_;
  };
};

// The lock word's word (platform::FutexWord) with the same memory orders,
// and a futex of the checker's primitives: a wait checks the word and
// sleeps in one step against a wake, as the system's does, and the spins
// are few so that exploring them stays cheap.
class RelacyFutexWord {
 public:
  static constexpr std::int32_t kMostSpins = 2;
  static constexpr std::int32_t kLeastSpins = 1;

  std::uint32_t Load() const { return word_(RL_INFO).load(rl::mo_relaxed); }
  bool CompareExchange(std::uint32_t& expected, std::uint32_t desired) {
    return word_(RL_INFO).compare_exchange_strong(expected, desired, rl::mo_acquire,
                                                  rl::mo_relaxed);
  }
  std::uint32_t ExchangeAcquire(std::uint32_t desired) {
    return word_(RL_INFO).exchange(desired, rl::mo_acquire);
  }
  std::uint32_t ExchangeRelease(std::uint32_t desired) {
    return word_(RL_INFO).exchange(desired, rl::mo_release);
  }
  void Wait(std::uint32_t expected) {
    futex_.lock(RL_INFO);
    if (word_(RL_INFO).load(rl::mo_relaxed) == expected) sleepers_.wait(futex_, RL_INFO);
    futex_.unlock(RL_INFO);
  }
  void WakeOne() {
    futex_.lock(RL_INFO);
    sleepers_.notify_one(RL_INFO);
    futex_.unlock(RL_INFO);
  }

  std::int32_t LoadEstimate() const { return spins_(RL_INFO).load(rl::mo_relaxed); }
  void StoreEstimate(std::int32_t spins) { spins_(RL_INFO).store(spins, rl::mo_relaxed); }

  static void Pause() { rl::yield(1, RL_INFO); }

 private:
  rl::atomic<std::uint32_t> word_{0};
  rl::atomic<std::int32_t> spins_{0};
  rl::mutex futex_;
  rl::condition_variable sleepers_;
};

}  // namespace prioq::model_check

#endif  // PRIOQ_TESTS_SUPPORT_RELACY_SYNC_H_
