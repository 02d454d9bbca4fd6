// prioq side by side with what a user would otherwise pick (see peers.h),
// driven the way a host drives it. Workloads:
//   SteadyState   one thread, push and pop in turn, at a fixed queue size,
//                 for each pattern of priorities
//   Threads       1 to 8 threads with the total work held constant: each
//                 thread pushing and popping in turn, or half producers and
//                 half consumers
//   PopByKey, RemoveByValue, MarkNext
//                 by the position of the match in queue order, in queues of
//                 1,024 and 65,536 entries
//   TwoPhase      MarkNext, RemoveByValue of an earlier claim and a fresh
//                 Push, with a few claims in flight, at 65,536 entries
//   Memory        heap bytes per queued entry at 1,000,000 entries

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/peers.h"

namespace prioq::bench {
namespace {

enum Pattern { kEqual, kLevels8, kUniform, kAscending, kDescending };
const char* const kPatternNames[] = {"equal", "levels8", "uniform", "ascending", "descending"};

class Priorities {
 public:
  Priorities(Pattern pattern, std::uint32_t seed) : pattern_(pattern), rng_(seed) {}
  std::int32_t Next() {
    switch (pattern_) {
      case kEqual:
        return 0;
      case kLevels8:
        return static_cast<std::int32_t>(rng_() % 8);
      case kUniform:
        return static_cast<std::int32_t>(rng_());
      case kAscending:
        return counter_++;
      case kDescending:
        return counter_--;
    }
    return 0;
  }

 private:
  Pattern pattern_;
  std::mt19937 rng_;
  std::int32_t counter_ = 0;
};

// Fills `queue` with `size` entries of the pattern. They are pushed in queue
// order, so even prioq's walk from the tail is short while filling.
template <typename Peer>
void Fill(Peer& queue, std::uint32_t size, Priorities& priorities) {
  std::vector<std::int32_t> values(size);
  for (std::int32_t& p : values) p = priorities.Next();
  std::stable_sort(values.begin(), values.end(), std::greater<std::int32_t>());
  for (std::uint32_t i = 0; i < size; ++i) queue.Push(i, i, values[i]);
}

template <typename Peer>
void SteadyState(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const auto pattern = static_cast<Pattern>(state.range(1));
  Peer queue;
  Priorities priorities(pattern, 42);
  Fill(queue, size, priorities);
  std::uint32_t value = 0;
  std::uint32_t next = size;
  for (auto _ : state) {
    queue.Push(next, next, priorities.Next());
    ++next;
    benchmark::DoNotOptimize(queue.Pop(value));
  }
  state.SetItemsProcessed(2 * state.iterations());
  state.SetLabel(kPatternNames[pattern]);
}

constexpr std::uint32_t kTotalPairs = 1u << 17;

// One iteration: `threads` threads share kTotalPairs push/pop pairs.
// range(1) == 0: every thread pushes and pops in turn; 1: half of the
// threads produce and half consume. Priorities are all equal, so that this
// measures what threads cost (the lock, the allocator) and not prioq's walk,
// which SteadyState measures by pattern and size.
template <typename Peer>
void Threads(benchmark::State& state) {
  const auto threads = static_cast<std::uint32_t>(state.range(0));
  const bool split = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    Peer queue;
    Priorities fill(kEqual, 7);
    Fill(queue, 1024, fill);
    std::atomic<std::uint32_t> ready{0};
    std::vector<std::thread> workers;
    state.ResumeTiming();
    for (std::uint32_t t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        Priorities priorities(kEqual, 100 + t);
        const bool producer = !split || t % 2 == 0;
        const bool consumer = !split || t % 2 == 1;
        const std::uint32_t share = kTotalPairs / (split ? threads / 2 : threads);
        ready.fetch_add(1);
        while (ready.load() < threads) std::this_thread::yield();
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < share; ++i) {
          if (producer) queue.Push(i, (t << 24) | i, priorities.Next());
          if (consumer) {
            while (!queue.Pop(value)) std::this_thread::yield();
          }
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(2 * kTotalPairs) * state.iterations());
  state.SetLabel(split ? "producers/consumers" : "push+pop per thread");
}

// Equal priorities and unique keys 0..N-1, N = range(0): after removing the
// entry at position p and pushing it back (to the tail), position p holds
// the next key, so the k-th removal at p takes key p + k mod (N - p).
template <typename Peer, bool ByKey>
void RemoveAtPosition(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const auto position = static_cast<std::uint32_t>(state.range(1) * (size - 1) / 100);
  Peer queue;
  for (std::uint32_t i = 0; i < size; ++i) queue.Push(i, i, 0);
  std::uint32_t k = 0;
  std::uint32_t value = 0;
  for (auto _ : state) {
    const std::uint32_t target = position + k;
    const bool removed = ByKey ? queue.PopByKey(target, value) : queue.RemoveByValue(target);
    if (!removed) {
      state.SkipWithError("entry not found");
      break;
    }
    queue.Push(target, target, 0);
    k = k + 1 == size - position ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("position " + std::to_string(state.range(1)) + "% of " + std::to_string(size) +
                 ": remove + push back");
}

template <typename Peer>
void PopByKey(benchmark::State& state) {
  RemoveAtPosition<Peer, true>(state);
}
template <typename Peer>
void RemoveByValue(benchmark::State& state) {
  RemoveAtPosition<Peer, false>(state);
}

// Two-phase consumption with the first p entries of N = range(0) already
// marked: MarkNext claims the entry at position p, RemoveByValue completes
// it, and a fresh entry is pushed at the tail. The peers have no marks;
// their nearest equivalent of claim + complete is a Pop, followed by the
// same Push.
template <typename Peer>
void MarkNext(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const auto position = static_cast<std::uint32_t>(state.range(1) * (size - 1) / 100);
  Peer queue;
  for (std::uint32_t i = 0; i < size; ++i) queue.Push(i, i, 0);
  std::uint32_t value = 0;
  if constexpr (std::is_same_v<Peer, PrioqPeer>) {
    for (std::uint32_t i = 0; i < position; ++i) queue.queue().MarkNext(&value);
  }
  std::uint32_t next = size;
  for (auto _ : state) {
    if constexpr (std::is_same_v<Peer, PrioqPeer>) {
      queue.queue().MarkNext(&value);
      queue.RemoveByValue(value);
    } else {
      queue.Pop(value);
    }
    queue.Push(next, next, 0);
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("position " + std::to_string(state.range(1)) + "% of " + std::to_string(size));
}

constexpr std::uint32_t kClaimsInFlight = 4;

// Two-phase consumption as several consumers drive it, in one thread: a
// handful of claims are in flight, and each iteration claims the foremost
// unclaimed entry (MarkNext), completes the oldest claim (RemoveByValue) and
// pushes a fresh entry of the pattern. The peers' nearest equivalent is a
// Pop and the same Push.
template <typename Peer>
void TwoPhase(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const auto pattern = static_cast<Pattern>(state.range(1));
  Peer queue;
  Priorities priorities(pattern, 42);
  Fill(queue, size, priorities);
  std::uint32_t claims[kClaimsInFlight] = {};
  std::uint32_t oldest = 0;
  std::uint32_t value = 0;
  if constexpr (std::is_same_v<Peer, PrioqPeer>) {
    for (std::uint32_t& claim : claims) queue.queue().MarkNext(&claim);
  }
  std::uint32_t next = size;
  for (auto _ : state) {
    if constexpr (std::is_same_v<Peer, PrioqPeer>) {
      queue.queue().MarkNext(&value);
      queue.RemoveByValue(claims[oldest]);
      claims[oldest] = value;
      oldest = (oldest + 1) % kClaimsInFlight;
    } else {
      queue.Pop(value);
    }
    queue.Push(next, next, priorities.Next());
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(kPatternNames[pattern]) + ", " + std::to_string(kClaimsInFlight) +
                 " claims in flight");
}

// Bytes in use from the heap, both small blocks and blocks mapped on their own.
std::size_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

template <typename Peer>
void Memory(benchmark::State& state) {
  constexpr std::uint32_t kEntries = 1000000;
  for (auto _ : state) {
    const std::size_t before = HeapBytesInUse();
    auto* queue = new Peer;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      queue->Push(i, i, -static_cast<std::int32_t>(i % 1000000));
    }
    const std::size_t after = HeapBytesInUse();
    state.counters["bytes_per_entry"] =
        static_cast<double>(after - before) / static_cast<double>(kEntries);
    state.PauseTiming();
    delete queue;
    state.ResumeTiming();
  }
}

void SteadyStateArguments(benchmark::internal::Benchmark* b) {
  for (int size : {64, 1024, 65536}) {
    for (int pattern = kEqual; pattern <= kDescending; ++pattern) b->Args({size, pattern});
  }
}

void ThreadArguments(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 2, 4, 8}) b->Args({threads, 0});
  for (int threads : {2, 4, 8}) b->Args({threads, 1});
  b->UseRealTime()->MeasureProcessCPUTime();
}

void PositionArguments(benchmark::internal::Benchmark* b) {
  for (int size : {1024, 65536}) {
    for (int percent : {0, 25, 50, 100}) b->Args({size, percent});
  }
}

void TwoPhaseArguments(benchmark::internal::Benchmark* b) {
  for (int pattern : {kEqual, kUniform}) b->Args({65536, pattern});
}

#define PRIOQ_FOR_PEERS(name, arguments)                                       \
  BENCHMARK_TEMPLATE(name, PrioqPeer)->Name(#name "/prioq")->Apply(arguments); \
  BENCHMARK_TEMPLATE(name, StdPeer)->Name(#name "/std")->Apply(arguments);     \
  BENCHMARK_TEMPLATE(name, TbbPeer)->Name(#name "/tbb")->Apply(arguments);     \
  BENCHMARK_TEMPLATE(name, BoostPeer)->Name(#name "/boost")->Apply(arguments)

#define PRIOQ_FOR_KEYED_PEERS(name, arguments)                                 \
  BENCHMARK_TEMPLATE(name, PrioqPeer)->Name(#name "/prioq")->Apply(arguments); \
  BENCHMARK_TEMPLATE(name, StdPeer)->Name(#name "/std")->Apply(arguments);     \
  BENCHMARK_TEMPLATE(name, BoostKeyedPeer)->Name(#name "/boost-keyed")->Apply(arguments)

PRIOQ_FOR_PEERS(SteadyState, SteadyStateArguments);
PRIOQ_FOR_PEERS(Threads, ThreadArguments);
PRIOQ_FOR_KEYED_PEERS(PopByKey, PositionArguments);
PRIOQ_FOR_KEYED_PEERS(RemoveByValue, PositionArguments);
PRIOQ_FOR_PEERS(MarkNext, PositionArguments);
PRIOQ_FOR_PEERS(TwoPhase, TwoPhaseArguments);
BENCHMARK_TEMPLATE(Memory, PrioqPeer)->Name("Memory/prioq")->Iterations(1);
BENCHMARK_TEMPLATE(Memory, StdPeer)->Name("Memory/std")->Iterations(1);
// oneTBB's default allocator maps memory past malloc; std::allocator lets
// the heap statistics see the queue's storage.
BENCHMARK_TEMPLATE(Memory, BasicTbbPeer<std::allocator<Item>>)->Name("Memory/tbb")->Iterations(1);
BENCHMARK_TEMPLATE(Memory, BoostPeer)->Name("Memory/boost")->Iterations(1);
BENCHMARK_TEMPLATE(Memory, BoostKeyedPeer)->Name("Memory/boost-keyed")->Iterations(1);

}  // namespace
}  // namespace prioq::bench

BENCHMARK_MAIN();
