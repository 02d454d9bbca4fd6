// The per-queue lock where the system has no critical section (Linux): one
// 32-bit word and a futex.
//
// The word is 0 while the lock is free, 1 while it is held, and 2 while it is
// held and another thread may be asleep on it, so that only a release that
// finds 2 pays for a system call; taking a free lock is one compare-exchange
// and releasing it one exchange, the same as glibc's mutex, without the calls
// into the C library and the checks of the mutex's kind.
//
// A thread that finds the lock held spins briefly before it sleeps, as
// glibc's adaptive mutex (which the queue used before) and the system's
// critical section do: the queue holds its lock for tens of nanoseconds,
// far less than a trip through the kernel costs, and a take that sleeps
// costs two of them. How long it spins adapts to how long spinning took to
// succeed lately, up to a bound, so a lock whose holders keep it long soon
// stops burning time on it. (What sleeping at once cost is measured in
// docs/benchmarks.md, "Threads".)

#ifndef PRIOQ_PLATFORM_LOCK_WORD_H_
#define PRIOQ_PLATFORM_LOCK_WORD_H_

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace prioq::platform {

// The word and its sleeps as the system gives them: a 32-bit word that
// threads sleep on through the futex call, and the processor's pause. The
// lock is written against this set so that a model checker can run the
// same code with a word of its own, which schedules every access
// (platform/lock_word_relacy_test.cc).
class FutexWord {
 public:
  // How long a thread spins at most before it sleeps, in tries of a pause
  // each: a hundred pauses take at most a few microseconds, the order of
  // what sleeping and being woken cost, beyond which spinning cannot win.
  // glibc's adaptive mutex stops at the same count, so the lock spins as
  // the mutex it replaced did.
  static constexpr std::int32_t kMostSpins = 100;
  // What a thread spins for at least, before anything has been learnt:
  // ten pauses outlast a holder's tens of nanoseconds under the lock a few
  // times over (glibc's value too).
  static constexpr std::int32_t kLeastSpins = 10;

  std::uint32_t Load() const noexcept { return __atomic_load_n(&word_, __ATOMIC_RELAXED); }
  // Acquires on success, reads relaxed on failure.
  bool CompareExchange(std::uint32_t& expected, std::uint32_t desired) noexcept {
    return __atomic_compare_exchange_n(&word_, &expected, desired, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
  }
  std::uint32_t ExchangeAcquire(std::uint32_t desired) noexcept {
    return __atomic_exchange_n(&word_, desired, __ATOMIC_ACQUIRE);
  }
  std::uint32_t ExchangeRelease(std::uint32_t desired) noexcept {
    return __atomic_exchange_n(&word_, desired, __ATOMIC_RELEASE);
  }
  // Sleeps while the word holds `expected`; may also return early.
  void Wait(std::uint32_t expected) noexcept { Futex(FUTEX_WAIT_PRIVATE, expected); }
  // Wakes one thread asleep on the word, if any.
  void WakeOne() noexcept { Futex(FUTEX_WAKE_PRIVATE, 1); }

  // The estimate of how long spinning takes, which its holder alone
  // writes and others read: relaxed, a hint only.
  std::int32_t LoadEstimate() const noexcept { return __atomic_load_n(&spins_, __ATOMIC_RELAXED); }
  void StoreEstimate(std::int32_t spins) noexcept {
    __atomic_store_n(&spins_, spins, __ATOMIC_RELAXED);
  }

  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

 private:
  void Futex(int operation, std::uint32_t value) noexcept {
    syscall(SYS_futex, &word_, operation, value, nullptr, nullptr, 0);
  }

  std::uint32_t word_ = 0;
  std::int32_t spins_ = 0;
};

template <typename Word>
class BasicLockWord {
 public:
  BasicLockWord() noexcept = default;
  BasicLockWord(const BasicLockWord&) = delete;
  BasicLockWord& operator=(const BasicLockWord&) = delete;

  // Takes the lock, spinning briefly and then sleeping while another thread
  // holds it. Never fails; the caller must not hold it already.
  void Acquire() noexcept {
    std::uint32_t expected = kFree;
    if (!word_.CompareExchange(expected, kHeld)) AcquireContended();
  }

  // Releases the lock the caller holds, waking one sleeper if there may be
  // one.
  void Release() noexcept {
    if (word_.ExchangeRelease(kFree) == kContended) word_.WakeOne();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kContended = 2;

  // A take spins for this many times what spinning took lately (plus
  // Word::kLeastSpins): a holder that stays a little longer than lately is
  // still waited out rather than slept on.
  static constexpr std::int32_t kSpinsPerRecentSpin = 2;
  // Each take moves the estimate 1/kEstimateSteps (an eighth) of the way
  // towards its own spins: one long wait barely moves it, while a lasting
  // change in how long holders keep the lock carries it within a few dozen
  // takes. Both values are glibc's adaptive mutex's.
  static constexpr std::int32_t kEstimateSteps = 8;

  // Spins for a while, trying whenever the lock looks free; then sleeps
  // until it is. A thread that takes the lock after sleeping leaves it
  // marked contended: it cannot know whether others still sleep, and a
  // release too many costs only a system call, where one too few would
  // leave a sleeper asleep. How long it spins is twice what spinning took
  // lately plus a little, up to the bound, so that a lock whose holders
  // keep it long soon stops burning time on it.
  [[gnu::noinline]] void AcquireContended() noexcept {
    const std::int32_t recent = word_.LoadEstimate();
    const std::int32_t wanted = recent * kSpinsPerRecentSpin + Word::kLeastSpins;
    const std::int32_t most = wanted < Word::kMostSpins ? wanted : Word::kMostSpins;
    std::int32_t spun = 0;
    while (!TryAfterPause()) {
      if (++spun >= most) {
        while (word_.ExchangeAcquire(kContended) != kFree) {
          // Returns at once unless the word is still 2, when woken, or when
          // interrupted; each way the loop tries again.
          word_.Wait(kContended);
        }
        break;
      }
    }
    // Held now, so only this thread writes the estimate; others read it.
    word_.StoreEstimate(recent + (spun - recent) / kEstimateSteps);
  }

  bool TryAfterPause() noexcept {
    Word::Pause();
    std::uint32_t expected = kFree;
    return word_.Load() == kFree && word_.CompareExchange(expected, kHeld);
  }

  Word word_;
};

using LockWord = BasicLockWord<FutexWord>;

}  // namespace prioq::platform

#endif  // PRIOQ_PLATFORM_LOCK_WORD_H_
