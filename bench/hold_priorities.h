// The "hold" pattern of a timer queue: each entry's priority is a deadline
// (an earlier deadline is a higher priority) some way after a clock that
// advances with every push. The n-th push of a queue that holds `size`
// entries gets
//
//     priority = base - U[0, 128 * size),   base = INT32_MAX - 128 * n,
//
// so pushes keep landing all through the queue, not above everything as
// uniform priorities soon do once a steady state has popped the highest.
// Nearly every priority is distinct. Used by the Linux benchmark and by the
// Windows timing host alike, so it needs nothing but <cstdint>; its own
// generator (xorshift64*) gives both the same sequence.

#ifndef PRIOQ_BENCH_HOLD_PRIORITIES_H_
#define PRIOQ_BENCH_HOLD_PRIORITIES_H_

#include <cstdint>

namespace prioq::bench {

class HoldPriorities {
 public:
  HoldPriorities(std::uint32_t size, std::uint64_t seed)
      : spread_(kStep * (size == 0 ? 1 : size)), state_(seed | 1) {}

  std::int32_t Next() {
    base_ -= static_cast<std::int64_t>(kStep);
    std::int64_t priority = base_ - static_cast<std::int64_t>(Random() % spread_);
    // After about 2^32 / 128 = 33.5 million pushes the clock reaches the
    // bottom of the range; from there the deadlines pile up at the lowest
    // priority, all equal, which is no longer this pattern. A run that
    // long (a few seconds of one benchmark) must be told: see exhausted().
    if (priority < INT32_MIN) {
      priority = INT32_MIN;
      exhausted_ = true;
    }
    return static_cast<std::int32_t>(priority);
  }

  // Whether a priority had to be clamped to the bottom of the range: the
  // pushes since then were not the hold pattern.
  bool exhausted() const { return exhausted_; }

 private:
  static constexpr std::uint64_t kStep = 128;

  std::uint64_t Random() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

  std::uint64_t spread_;
  std::uint64_t state_;
  std::int64_t base_ = INT32_MAX;
  bool exhausted_ = false;
};

}  // namespace prioq::bench

#endif  // PRIOQ_BENCH_HOLD_PRIORITIES_H_
