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
// far less than a trip through the kernel costs. How long it spins adapts
// to how long spinning took to succeed lately, up to a bound, so a lock
// whose holders keep it long soon stops burning time on it. (Sleeping at
// once halved the time of threads that only push and pop, but cost up to a
// third of the throughput of producers and consumers that sleep on the
// waiting queue: every contended take became two trips through the kernel.)

#ifndef PRIOQ_PLATFORM_LOCK_WORD_H_
#define PRIOQ_PLATFORM_LOCK_WORD_H_

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace prioq::platform {

class LockWord {
 public:
  LockWord() noexcept = default;
  LockWord(const LockWord&) = delete;
  LockWord& operator=(const LockWord&) = delete;

  // Takes the lock, spinning briefly and then sleeping while another thread
  // holds it. Never fails; the caller must not hold it already.
  void Acquire() noexcept {
    std::uint32_t expected = kFree;
    if (!__atomic_compare_exchange_n(&word_, &expected, kHeld, false, __ATOMIC_ACQUIRE,
                                     __ATOMIC_RELAXED)) {
      AcquireContended();
    }
  }

  // Releases the lock the caller holds, waking one sleeper if there may be
  // one.
  void Release() noexcept {
    if (__atomic_exchange_n(&word_, kFree, __ATOMIC_RELEASE) == kContended) {
      Futex(FUTEX_WAKE_PRIVATE, 1);
    }
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kContended = 2;
  // The most tries a thread spins for before it sleeps.
  static constexpr std::int32_t kMostSpins = 100;

  // Spins for a while, trying whenever the lock looks free; then sleeps
  // until it is. A thread that takes the lock after sleeping leaves it
  // marked contended: it cannot know whether others still sleep, and a
  // release too many costs only a system call, where one too few would
  // leave a sleeper asleep.
  [[gnu::noinline]] void AcquireContended() noexcept {
    const std::int32_t recent = __atomic_load_n(&spins_, __ATOMIC_RELAXED);
    const std::int32_t most = recent * 2 + 10 < kMostSpins ? recent * 2 + 10 : kMostSpins;
    std::int32_t spun = 0;
    while (!TryAfterPause()) {
      if (++spun >= most) {
        while (__atomic_exchange_n(&word_, kContended, __ATOMIC_ACQUIRE) != kFree) {
          // Returns at once unless the word is still 2, when woken, or when
          // interrupted; each way the loop tries again.
          Futex(FUTEX_WAIT_PRIVATE, kContended);
        }
        break;
      }
    }
    // Held now, so only this thread writes the estimate; others read it.
    __atomic_store_n(&spins_, recent + (spun - recent) / 8, __ATOMIC_RELAXED);
  }

  bool TryAfterPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    std::uint32_t expected = kFree;
    return __atomic_load_n(&word_, __ATOMIC_RELAXED) == kFree &&
           __atomic_compare_exchange_n(&word_, &expected, kHeld, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
  }

  void Futex(int operation, std::uint32_t value) noexcept {
    syscall(SYS_futex, &word_, operation, value, nullptr, nullptr, 0);
  }

  std::uint32_t word_ = kFree;
  // About how many tries spinning took lately, sleeps counted as the most.
  std::int32_t spins_ = 0;
};

}  // namespace prioq::platform

#endif  // PRIOQ_PLATFORM_LOCK_WORD_H_
