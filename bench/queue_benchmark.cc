// prioq side by side with what a user would otherwise pick (see peers.h),
// driven the way a host drives it. Workloads:
//   SteadyState   one thread, push and pop in turn, at a fixed queue size,
//                 for each pattern of priorities
//   Hold          SteadyState with the deadlines of a timer queue, whose
//                 pushes land all through the queue (hold_priorities.h)
//   Threads       1 to 8 threads with the total work held constant: each
//                 thread pushing and popping in turn, or half producers and
//                 half consumers
//   PopByKey, RemoveByValue, MarkNext
//                 by the position of the match in queue order, in a small
//                 and a large queue
//   TwoPhase      MarkNext, RemoveByValue of an earlier claim and a fresh
//                 Push, with a few claims in flight, in a large queue
//   RandomRemoval PopByKey or RemoveByValue of a random queued entry, then
//                 a fresh push, with equal and with uniform priorities
//   KeyedMiss     PopByKey of a key no entry carries
//   Claims        MarkNext, RemoveByValue of the oldest claim and a fresh
//                 Push, with many claims out, in a large queue
//   OneKey        SteadyState with one key for every entry, as hosts that
//                 do not use keys push, plain and after a search by key
//   Memory        heap bytes per queued entry in a very large queue
// Sizes and counts are set once, beside the registration at the end, and
// named in the output's context for bench/report.sh.
//
//   queue_benchmark [--compare PATH] [Google Benchmark's flags]
//
// --compare loads another build of the library from PATH (dlopen) and
// registers, right after each prioq row, its twin on that build, named with
// "-before" after the peer ("SteadyState/prioq-before/64/equal"), so that
// a change can be timed against the library before it in one process, under
// the same load: with --benchmark_repetitions and
// --benchmark_enable_random_interleaving, the repetitions of both run mixed
// in random order. bench/compare.sh runs it and prints the ratios.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/hold_priorities.h"
#include "bench/peers.h"
#include "prioq_loader.hpp"

namespace prioq::bench {
namespace {

enum Pattern { kEqual, kLevels8, kUniform, kAscending, kDescending, kHold };
const char* const kPatternNames[] = {"equal",     "levels8",    "uniform",
                                     "ascending", "descending", "hold"};

// `size`: the queue size the pattern is for, which only hold needs.
class Priorities {
 public:
  Priorities(Pattern pattern, std::uint32_t seed, std::uint32_t size = 0)
      : pattern_(pattern), rng_(seed), hold_(size, seed) {}
  std::int32_t Next() {
    switch (pattern_) {
      case kHold:
        return hold_.Next();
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
  // Whether hold ran out of priorities (hold_priorities.h); never for the
  // other patterns.
  bool exhausted() const { return pattern_ == kHold && hold_.exhausted(); }

 private:
  Pattern pattern_;
  std::mt19937 rng_;
  HoldPriorities hold_;
  std::int32_t counter_ = 0;
};

// Fills `queue` with `size` entries of the pattern, keys and values 0 to
// size - 1 (or key 0 for all, with `oneKey`). They are pushed in queue
// order, so even prioq's walk from the tail is short while filling.
template <typename Peer>
void Fill(Peer& queue, std::uint32_t size, Priorities& priorities, bool oneKey = false) {
  std::vector<std::int32_t> values(size);
  for (std::int32_t& p : values) p = priorities.Next();
  std::stable_sort(values.begin(), values.end(), std::greater<std::int32_t>());
  for (std::uint32_t i = 0; i < size; ++i) queue.Push(oneKey ? 0 : i, i, values[i]);
}

// prioq, of this build or another: the peers whose workloads below mark
// entries, where the others pop.
template <typename Peer>
constexpr bool kMarks = std::is_base_of_v<PrioqPeer, Peer>;

// Untimed pairs before a steady state is measured. A filled queue is in
// order: the first pushes that land inside it are where prioq indexes its
// runs, once in the queue's life, which a long life amortises and a short
// benchmark would not. Hold needs the queue's contents to have turned over
// once (as many pairs as entries): until then a heap pops from a vector
// that is still nearly sorted, which no timer queue in use is.
std::uint32_t WarmUpPairs(std::uint32_t size, Pattern pattern) {
  return pattern == kHold ? size : 1024;
}

// A run so long that hold ran out of priorities timed equal priorities for
// its last part: it reports an error instead of a time.
void SkipIfExhausted(benchmark::State& state, const Priorities& priorities) {
  if (priorities.exhausted()) {
    state.SkipWithError("hold ran out of priorities (33.5 million pushes): run it shorter");
  }
}

template <typename Peer>
void SteadyState(benchmark::State& state, std::uint32_t size, Pattern pattern) {
  Peer queue;
  Priorities priorities(pattern, 42, size);
  Fill(queue, size, priorities);
  std::uint32_t value = 0;
  std::uint32_t next = size;
  auto pushAndPop = [&] {
    queue.Push(next, next, priorities.Next());
    ++next;
    benchmark::DoNotOptimize(queue.Pop(value));
  };
  for (std::uint32_t i = WarmUpPairs(size, pattern); i > 0; --i) pushAndPop();
  for (auto _ : state) pushAndPop();
  SkipIfExhausted(state, priorities);
  state.SetItemsProcessed(2 * state.iterations());
  state.SetLabel(std::to_string(size) + " entries, " + kPatternNames[pattern]);
}

constexpr std::uint32_t kTotalPairs = 1u << 17;

// One iteration: `threads` threads share kTotalPairs push/pop pairs.
// Unless `split`, every thread pushes and pops in turn; if `split`, half of
// the threads produce and half consume. Priorities are all equal, so that this
// measures what threads cost (the lock, the allocator) and not prioq's walk,
// which SteadyState measures by pattern and size.
template <typename Peer>
void Threads(benchmark::State& state, std::uint32_t threads, bool split) {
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
  state.SetLabel(std::to_string(threads) + (threads == 1 ? " thread" : " threads") +
                 (split ? ", producers/consumers" : ", push+pop each"));
}

// Equal priorities and unique keys 0..N-1, N = `size`: after removing the
// entry at position p and pushing it back (to the tail), position p holds
// the next key, so the k-th removal at p takes key p + k mod (N - p).
template <typename Peer, bool ByKey>
void RemoveAtPosition(benchmark::State& state, std::uint32_t size, std::uint32_t percent) {
  const std::uint32_t position = percent * (size - 1) / 100;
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
  state.SetLabel("match at " + std::to_string(percent) + "% of " + std::to_string(size) +
                 " entries, pushed back");
}

template <typename Peer>
void PopByKey(benchmark::State& state, std::uint32_t size, std::uint32_t percent) {
  RemoveAtPosition<Peer, true>(state, size, percent);
}
template <typename Peer>
void RemoveByValue(benchmark::State& state, std::uint32_t size, std::uint32_t percent) {
  RemoveAtPosition<Peer, false>(state, size, percent);
}

// Two-phase consumption with the first p entries of N = `size` already
// marked: MarkNext claims the entry at position p, RemoveByValue completes
// it, and a fresh entry is pushed at the tail. The peers have no marks;
// their nearest equivalent of claim + complete is a Pop, followed by the
// same Push.
template <typename Peer>
void MarkNext(benchmark::State& state, std::uint32_t size, std::uint32_t percent) {
  const std::uint32_t position = percent * (size - 1) / 100;
  Peer queue;
  for (std::uint32_t i = 0; i < size; ++i) queue.Push(i, i, 0);
  std::uint32_t value = 0;
  if constexpr (kMarks<Peer>) {
    for (std::uint32_t i = 0; i < position; ++i) queue.queue().MarkNext(&value);
  }
  std::uint32_t next = size;
  for (auto _ : state) {
    if constexpr (kMarks<Peer>) {
      queue.queue().MarkNext(&value);
      queue.RemoveByValue(value);
    } else {
      queue.Pop(value);
    }
    queue.Push(next, next, 0);
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("match at " + std::to_string(percent) + "% of " + std::to_string(size) +
                 " entries; peers: Pop");
}

constexpr std::uint32_t kClaimsInFlight = 4;

// Two-phase consumption as several consumers drive it, in one thread: a
// handful of claims are in flight, and each iteration claims the foremost
// unclaimed entry (MarkNext), completes the oldest claim (RemoveByValue) and
// pushes a fresh entry of the pattern. The peers' nearest equivalent is a
// Pop and the same Push.
template <typename Peer>
void TwoPhase(benchmark::State& state, std::uint32_t size, Pattern pattern) {
  Peer queue;
  Priorities priorities(pattern, 42, size);
  Fill(queue, size, priorities);
  std::uint32_t claims[kClaimsInFlight] = {};
  std::uint32_t oldest = 0;
  std::uint32_t value = 0;
  if constexpr (kMarks<Peer>) {
    for (std::uint32_t& claim : claims) queue.queue().MarkNext(&claim);
  }
  std::uint32_t next = size;
  auto step = [&] {
    if constexpr (kMarks<Peer>) {
      queue.queue().MarkNext(&value);
      queue.RemoveByValue(claims[oldest]);
      claims[oldest] = value;
      oldest = (oldest + 1) % kClaimsInFlight;
    } else {
      queue.Pop(value);
    }
    queue.Push(next, next, priorities.Next());
    ++next;
  };
  for (std::uint32_t i = WarmUpPairs(size, pattern); i > 0; --i) step();
  for (auto _ : state) step();
  SkipIfExhausted(state, priorities);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(size) + " entries, " + kPatternNames[pattern] + ", " +
                 std::to_string(kClaimsInFlight) + " claims in flight; peers: Pop");
}

// The searches by key or value a host makes in a deep queue: the entry is
// anywhere in it, and a fresh entry of the pattern takes its place. Keys
// and values are distinct.
template <typename Peer, bool ByKey>
void RandomRemoval(benchmark::State& state, std::uint32_t size, Pattern pattern) {
  Peer queue;
  Priorities priorities(pattern, 42);
  Fill(queue, size, priorities);
  std::vector<std::uint32_t> queued(size);
  for (std::uint32_t i = 0; i < size; ++i) queued[i] = i;
  std::mt19937 rng(7);
  std::uint32_t next = size;
  std::uint32_t value = 0;
  for (auto _ : state) {
    std::uint32_t& target = queued[rng() % size];
    const bool removed = ByKey ? queue.PopByKey(target, value) : queue.RemoveByValue(target);
    if (!removed) {
      state.SkipWithError("entry not found");
      break;
    }
    queue.Push(next, next, priorities.Next());
    target = next++;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(ByKey ? "PopByKey" : "RemoveByValue") + " of a random entry of " +
                 std::to_string(size) + ", " + kPatternNames[pattern] + ", then a push");
}

template <typename Peer>
void RandomPopByKey(benchmark::State& state, std::uint32_t size, Pattern pattern) {
  RandomRemoval<Peer, true>(state, size, pattern);
}
template <typename Peer>
void RandomRemoveByValue(benchmark::State& state, std::uint32_t size, Pattern pattern) {
  RandomRemoval<Peer, false>(state, size, pattern);
}

template <typename Peer>
void KeyedMiss(benchmark::State& state, std::uint32_t size) {
  Peer queue;
  Priorities priorities(kUniform, 42);
  Fill(queue, size, priorities);
  std::uint32_t value = 0;
  std::uint32_t absent = size;
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.PopByKey(absent++, value));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("PopByKey of an absent key in " + std::to_string(size) + " entries, uniform");
}

constexpr std::uint32_t kClaimsSize = 65536;

// Two-phase consumption with many consumers: `claims` entries are claimed
// and not yet completed; each iteration claims the foremost unclaimed one,
// completes the oldest claim and pushes a fresh entry, over 8 levels of
// priority.
template <typename Peer>
void Claims(benchmark::State& state, std::uint32_t claims) {
  Peer queue;
  Priorities priorities(kLevels8, 42);
  Fill(queue, kClaimsSize, priorities);
  std::vector<std::uint32_t> out(claims);
  for (std::uint32_t& claim : out) queue.MarkNext(claim);
  std::uint32_t oldest = 0;
  std::uint32_t next = kClaimsSize;
  std::uint32_t value = 0;
  for (auto _ : state) {
    queue.MarkNext(value);
    queue.RemoveByValue(out[oldest]);
    out[oldest] = value;
    oldest = oldest + 1 == claims ? 0 : oldest + 1;
    queue.Push(next, next, priorities.Next());
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(kClaimsSize) + " entries, levels8, " + std::to_string(claims) +
                 " claims out");
}

// SteadyState with key 0 everywhere; `searched`: after a search by key,
// which starts prioq's index by key.
template <typename Peer>
void OneKey(benchmark::State& state, std::uint32_t size, bool searched) {
  Peer queue;
  Priorities priorities(kUniform, 42);
  Fill(queue, size, priorities, true);
  std::uint32_t value = 0;
  if (searched) queue.PopByKey(1, value);
  std::uint32_t next = size;
  for (auto _ : state) {
    queue.Push(0, next++, priorities.Next());
    benchmark::DoNotOptimize(queue.Pop(value));
  }
  state.SetItemsProcessed(2 * state.iterations());
  state.SetLabel(std::to_string(size) + " entries, uniform, one key" +
                 (searched ? ", after a search" : ""));
}

// Bytes in use from the heap, both small blocks and blocks mapped on their own.
std::size_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

constexpr std::uint32_t kEntries = 1000000;

// prioq after a search by key and one by value, with both its indexes.
class SearchedPrioqPeer : public PrioqPeer {
 public:
  static constexpr const char* kName = "prioq-searched";
  using PrioqPeer::PrioqPeer;
};

// prioq with its entries pushed as a timer queue's deadlines, which land
// all through the queue, so that it keeps its index of priorities.
class HoldPrioqPeer : public PrioqPeer {
 public:
  static constexpr const char* kName = "prioq-hold";
  using PrioqPeer::PrioqPeer;
};

// The library --compare loaded, null functions without it. Set once, before
// the workloads are registered; the workloads make their queues by default
// construction, so the twins find it here.
PrioqFunctions& ComparedLibrary() {
  static PrioqFunctions functions{nullptr, nullptr};
  return functions;
}

// `Peer`, a prioq peer, with its queues from the library --compare loaded.
template <typename Peer>
class Twin : public Peer {
 public:
  Twin() : Peer(ComparedLibrary()) {}
};

template <typename Peer>
void Memory(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = HeapBytesInUse();
    auto* queue = new Peer;
    HoldPriorities deadlines(kEntries, 42);
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      const bool hold = std::is_base_of_v<HoldPrioqPeer, Peer>;
      queue->Push(i, i, hold ? deadlines.Next() : -static_cast<std::int32_t>(i % 1000000));
    }
    if constexpr (std::is_base_of_v<SearchedPrioqPeer, Peer>) {
      std::uint32_t value = 0;
      queue->PopByKey(kEntries, value);
      queue->RemoveByValue(kEntries);
    }
    const std::size_t after = HeapBytesInUse();
    state.counters["bytes_per_entry"] =
        static_cast<double>(after - before) / static_cast<double>(kEntries);
    state.PauseTiming();
    delete queue;
    state.ResumeTiming();
  }
}

// The sizes and positions each workload runs at. Each appears once: the
// benchmark names carry them, and the context of the output lists them, for
// the report to read.
constexpr std::uint32_t kSteadyStateSizes[] = {64, 1024, 65536};
constexpr std::uint32_t kThreadCounts[] = {1, 2, 4, 8};
constexpr std::uint32_t kPositionSizes[] = {1024, 65536};
constexpr std::uint32_t kPositionPercents[] = {0, 25, 50, 100};
constexpr std::uint32_t kTwoPhaseSize = 65536;
constexpr Pattern kTwoPhasePatterns[] = {kEqual, kUniform, kHold};
constexpr std::uint32_t kHoldSizes[] = {1024, 65536, 1048576, 4194304};
constexpr std::uint32_t kRandomRemovalSizes[] = {1024, 65536};
constexpr Pattern kRandomRemovalPatterns[] = {kEqual, kUniform};
constexpr std::uint32_t kClaimsOut[] = {64, 1024, 16384};
constexpr std::uint32_t kOneKeySizes[] = {1024, 65536};

template <typename... Peers>
struct PeerList {};
using AllPeers = PeerList<PrioqPeer, StdPeer, TbbPeer, BoostPeer>;
// The peers that can remove by key or value.
using KeyedPeers = PeerList<PrioqPeer, StdPeer, BoostKeyedPeer, IndexedPeer>;
// The peers that can mark, and their equivalent of the same workload.
using MarkingPeers = PeerList<PrioqPeer, IndexedPeer>;
// oneTBB's default allocator maps memory past malloc; std::allocator lets
// the heap statistics see the queue's storage.
using MemoryPeers =
    PeerList<PrioqPeer, SearchedPrioqPeer, HoldPrioqPeer, StdPeer,
             BasicTbbPeer<std::allocator<Item>>, BoostPeer, BoostKeyedPeer, IndexedPeer>;

template <typename Peer>
struct PeerTag {
  using type = Peer;
};

// Calls `each` with a PeerTag of `Peer` and, if `Peer` is prioq and a
// library is loaded to compare with, of its twin on that library.
template <typename Peer, typename Each>
void WithTwin(Each each) {
  each(PeerTag<Peer>{});
  if constexpr (std::is_base_of_v<PrioqPeer, Peer>) {
    if (ComparedLibrary().create != nullptr) each(PeerTag<Twin<Peer>>{});
  }
}

// Calls `each` with a PeerTag of every peer in the list, in order, each
// prioq peer followed by its twin when comparing.
template <typename... Peers, typename Each>
void ForEachPeer(PeerList<Peers...>, Each each) {
  (WithTwin<Peers>(each), ...);
}

// The peer's part of a benchmark's name: a twin's is its peer's with
// "-before".
template <typename Peer>
std::string PeerName(PeerTag<Peer>) {
  return Peer::kName;
}
template <typename Peer>
std::string PeerName(PeerTag<Twin<Peer>>) {
  return std::string(Peer::kName) + "-before";
}

// "Workload/peer/part/part...": the name the report reads a row from.
template <typename Peer, typename... Parts>
std::string BenchmarkName(const char* workload, const Parts&... parts) {
  std::string name = std::string(workload) + "/" + PeerName(PeerTag<Peer>{});
  ((name += "/" + std::string(parts)), ...);
  return name;
}

// Registers `function(state, arguments...)` under `name`.
template <typename Function, typename... Arguments>
benchmark::internal::Benchmark* Register(const std::string& name, Function function,
                                         Arguments... arguments) {
  return benchmark::RegisterBenchmark(name.c_str(), function, arguments...);
}

// A workload by the position of the match, at every size and position.
template <typename Peer, typename Function>
void RegisterAtPositions(const char* workload, Function function) {
  for (std::uint32_t size : kPositionSizes) {
    for (std::uint32_t percent : kPositionPercents) {
      Register(BenchmarkName<Peer>(workload, std::to_string(size), std::to_string(percent)),
               function, size, percent);
    }
  }
}

// "64 1024 65536"
template <std::size_t N>
std::string Join(const std::uint32_t (&values)[N]) {
  std::string joined;
  for (std::uint32_t value : values) joined += (joined.empty() ? "" : " ") + std::to_string(value);
  return joined;
}

// Workloads in the order the report lists them; within a workload, peers in
// list order.
void RegisterWorkloads() {
  ForEachPeer(AllPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (std::uint32_t size : kSteadyStateSizes) {
      for (Pattern pattern : {kEqual, kLevels8, kUniform, kAscending, kDescending}) {
        Register(BenchmarkName<Peer>("SteadyState", std::to_string(size), kPatternNames[pattern]),
                 SteadyState<Peer>, size, pattern);
      }
    }
  });
  // Hold also times the heap over elements padded to 64 bytes.
  ForEachPeer(PeerList<PrioqPeer, StdPeer, TbbPeer, BoostPeer, PaddedStdPeer>{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (std::uint32_t size : kHoldSizes) {
      Register(BenchmarkName<Peer>("Hold", std::to_string(size)), SteadyState<Peer>, size, kHold);
    }
  });
  ForEachPeer(AllPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (bool split : {false, true}) {
      for (std::uint32_t threads : kThreadCounts) {
        if (split && threads < 2) continue;
        Register(BenchmarkName<Peer>("Threads", std::to_string(threads),
                                     split ? "producers_consumers" : "pairs"),
                 Threads<Peer>, threads, split)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
      }
    }
  });
  ForEachPeer(KeyedPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    RegisterAtPositions<Peer>("PopByKey", PopByKey<Peer>);
  });
  ForEachPeer(KeyedPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    RegisterAtPositions<Peer>("RemoveByValue", RemoveByValue<Peer>);
  });
  ForEachPeer(AllPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    RegisterAtPositions<Peer>("MarkNext", MarkNext<Peer>);
  });
  ForEachPeer(AllPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (Pattern pattern : kTwoPhasePatterns) {
      Register(
          BenchmarkName<Peer>("TwoPhase", std::to_string(kTwoPhaseSize), kPatternNames[pattern]),
          TwoPhase<Peer>, kTwoPhaseSize, pattern);
    }
  });
  ForEachPeer(KeyedPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (std::uint32_t size : kRandomRemovalSizes) {
      for (Pattern pattern : kRandomRemovalPatterns) {
        Register(BenchmarkName<Peer>("RandomRemoval", std::to_string(size), kPatternNames[pattern],
                                     "PopByKey"),
                 RandomPopByKey<Peer>, size, pattern);
        Register(BenchmarkName<Peer>("RandomRemoval", std::to_string(size), kPatternNames[pattern],
                                     "RemoveByValue"),
                 RandomRemoveByValue<Peer>, size, pattern);
      }
    }
  });
  ForEachPeer(KeyedPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (std::uint32_t size : kRandomRemovalSizes) {
      Register(BenchmarkName<Peer>("KeyedMiss", std::to_string(size)), KeyedMiss<Peer>, size);
    }
  });
  ForEachPeer(MarkingPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (std::uint32_t claims : kClaimsOut) {
      Register(BenchmarkName<Peer>("Claims", std::to_string(claims)), Claims<Peer>, claims);
    }
  });
  ForEachPeer(PeerList<PrioqPeer, StdPeer, IndexedPeer>{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    for (std::uint32_t size : kOneKeySizes) {
      for (bool searched : {false, true}) {
        Register(
            BenchmarkName<Peer>("OneKey", std::to_string(size), searched ? "searched" : "plain"),
            OneKey<Peer>, size, searched);
      }
    }
  });
  ForEachPeer(MemoryPeers{}, [](auto peer) {
    using Peer = typename decltype(peer)::type;
    Register(BenchmarkName<Peer>("Memory"), Memory<Peer>)->Iterations(1);
  });
}

// The cores this process may run on, which a pinned run (taskset) limits.
int CoresAvailable() {
  cpu_set_t cores;
  return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
}

// What the names do not say, in the output's context.
void DescribeWorkloads() {
  benchmark::AddCustomContext("cores_available", std::to_string(CoresAvailable()));
  benchmark::AddCustomContext("steady_state_sizes", Join(kSteadyStateSizes));
  benchmark::AddCustomContext("hold_sizes", Join(kHoldSizes));
  benchmark::AddCustomContext("thread_counts", Join(kThreadCounts));
  benchmark::AddCustomContext("threads_total_pairs", std::to_string(kTotalPairs));
  benchmark::AddCustomContext("position_sizes", Join(kPositionSizes));
  benchmark::AddCustomContext("position_percents", Join(kPositionPercents));
  benchmark::AddCustomContext("two_phase_size", std::to_string(kTwoPhaseSize));
  benchmark::AddCustomContext("two_phase_claims_in_flight", std::to_string(kClaimsInFlight));
  benchmark::AddCustomContext("memory_entries", std::to_string(kEntries));
  benchmark::AddCustomContext("random_removal_sizes", Join(kRandomRemovalSizes));
  benchmark::AddCustomContext("claims_size", std::to_string(kClaimsSize));
  benchmark::AddCustomContext("claims_out", Join(kClaimsOut));
}

void PrintUsage() {
  std::printf(
      "queue_benchmark [--compare PATH] [the flags below]\n"
      "  --compare PATH  also run each prioq row on the library at PATH, as <peer>-before\n\n");
  benchmark::PrintDefaultHelp();
}

// Takes "--compare PATH" or "--compare=PATH" out of the arguments, into
// `paths`; false, with a message, for a --compare without a path.
bool TakeComparedPaths(int& argc, char** argv, std::vector<std::string>& paths) {
  constexpr char kFlag[] = "--compare";
  constexpr std::size_t kFlagLength = sizeof kFlag - 1;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kFlag) == 0) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "queue_benchmark: --compare needs a path\n");
        return false;
      }
      paths.push_back(argv[++i]);
    } else if (std::strncmp(argv[i], kFlag, kFlagLength) == 0 && argv[i][kFlagLength] == '=') {
      paths.push_back(argv[i] + kFlagLength + 1);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return true;
}

// Loads the library at `path` into `compared` for the twins; false, with
// a message, if it cannot be loaded.
bool LoadCompared(const std::string& path, prioq::Library& compared) {
  compared = prioq::Library::Load(path);
  if (!compared) {
    std::fprintf(stderr, "queue_benchmark: %s\n", compared.error().c_str());
    return false;
  }
  // One file loaded twice is one module: its twins would time this build.
  if (compared.createFunction() == &CreateQueue) {
    std::fprintf(stderr, "queue_benchmark: %s is this build's library itself\n", path.c_str());
  }
  ComparedLibrary() = PrioqFunctions{compared.createFunction(), compared.deleteFunction()};
  benchmark::AddCustomContext("compared_library", path);
  return true;
}

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv, PrintUsage);
  std::vector<std::string> paths;
  if (!TakeComparedPaths(argc, argv, paths)) return 1;
  if (paths.size() > 1) {
    std::fprintf(stderr, "queue_benchmark: --compare names one library\n");
    return 1;
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prioq::Library compared;  // loaded past the last queue made from it
  if (!paths.empty() && !LoadCompared(paths.front(), compared)) return 1;
  RegisterWorkloads();
  DescribeWorkloads();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace
}  // namespace prioq::bench

int main(int argc, char** argv) {
  return prioq::bench::Main(argc, argv);
}
