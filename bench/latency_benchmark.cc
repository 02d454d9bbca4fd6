// The longest single call over a large queue's life. While one call holds a
// queue's lock every other thread that calls the queue waits, so the slowest
// call is what a host's slowest request sees, however cheap the calls are
// on average. Each run times every call of one queue's life, alone, with a
// steady clock around it:
//
//   fill              Push of `entries` entries, distinct keys and values
//   first keyed miss  PopByKey of a key no entry carries
//   first value miss  RemoveByValue of a value no entry carries
//   removals          PopByKey and RemoveByValue, in turn, of a random queued
//                     entry, each followed by a Push, so the size holds
//   claims            MarkNext
//   drain             Pop until the queue is empty
//
// with uniform priorities, with a timer queue's deadlines (hold,
// bench/hold_priorities.h), pushed in the order they are drawn, or in order
// (a timer queue of one timeout: the fill's deadlines each later than every
// queued one, and every push after the fill a shorter timer's, anywhere
// among them), at each size, several times. It prints a Markdown table of each phase's worst call
// and one of the medians and 99th percentiles.
//
//   latency_benchmark [--quick] [--compare PATH]
//
// --compare loads a second build of the library from PATH (dlopen) and runs
// every life on both, interleaved, so that a change can be set against the
// library before it in one process, under the same load. --quick runs small
// sizes once, for the smoke test. Every call's status is checked: an
// unexpected one ends the run with exit status 1.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/hold_priorities.h"
#include "prioq.h"
#include "prioq_loader.hpp"

namespace prioq::bench {
namespace {

// A library under test: its two functions, whichever way they were found.
struct Implementation {
  std::string name;
  PFN_CREATE_QUEUE create;
  PFN_DELETE_QUEUE destroy;
};

enum Shape { kUniform, kHold, kInOrder };
const char* const kShapeNames[] = {"uniform", "hold", "in order"};

enum Phase { kFill, kKeyedMiss, kValueMiss, kRemovals, kClaims, kDrain, kPhaseCount };
const char* const kPhaseNames[] = {"fill",     "first keyed miss", "first value miss",
                                   "removals", "claims",           "drain"};

// How big a run is.
struct Workload {
  std::vector<std::uint32_t> sizes;
  std::uint32_t removals;
  std::uint32_t claims;
  std::uint32_t repetitions;
};

const Workload kFull = {{65536, 262144, 1048576}, 20000, 20000, 3};
const Workload kQuick = {{4096}, 1000, 1000, 1};

// One phase's calls, in nanoseconds.
struct Summary {
  double median = 0;
  double p99 = 0;
  double worst = 0;
};
using Life = std::array<Summary, kPhaseCount>;

// The nearest-rank percentile `percent` of `samples`, which it reorders.
double Percentile(std::vector<std::int64_t>& samples, double percent) {
  const double rank = std::ceil(percent / 100.0 * static_cast<double>(samples.size()));
  const std::size_t at = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                   samples.end());
  return static_cast<double>(samples[at]);
}

Summary Summarise(std::vector<std::int64_t>& samples) {
  Summary summary;
  summary.worst = static_cast<double>(*std::max_element(samples.begin(), samples.end()));
  summary.p99 = Percentile(samples, 99);
  summary.median = Percentile(samples, 50);
  return summary;
}

// A call's status other than the one the workload makes it answer: the run
// measures nothing true from there on.
[[noreturn]] void Unexpected(const char* call, HRESULT status, HRESULT expected) {
  std::fprintf(stderr, "latency_benchmark: %s answered 0x%08x, not 0x%08x\n", call,
               static_cast<unsigned>(status), static_cast<unsigned>(expected));
  std::exit(1);
}

// Times each call it is given into the current phase's samples.
class Stopwatch {
 public:
  explicit Stopwatch(std::size_t capacity) { samples_.reserve(capacity); }

  template <typename Call>
  void Time(const char* name, HRESULT expected, Call call) {
    const auto start = std::chrono::steady_clock::now();
    const HRESULT status = call();
    const auto end = std::chrono::steady_clock::now();
    samples_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    if (status != expected) Unexpected(name, status, expected);
  }

  // The phase's summary; the next phase starts with no samples.
  Summary EndPhase() {
    const Summary summary = Summarise(samples_);
    samples_.clear();
    return summary;
  }

 private:
  std::vector<std::int64_t> samples_;
};

// The priorities of a shape, in the order a host would push them.
class Priorities {
 public:
  Priorities(Shape shape, std::uint32_t size)
      : shape_(shape), size_(size), uniform_(42), hold_(size, 42) {}

  std::int32_t Next() {
    switch (shape_) {
      case kHold:
        return hold_.Next();
      case kInOrder:
        return InOrder();
      case kUniform:
        break;
    }
    return static_cast<std::int32_t>(uniform_());
  }
  bool exhausted() const { return shape_ == kHold && hold_.exhausted(); }

 private:
  // The first `size` deadlines fall kSpacing apart, each below every one
  // before it; every later one lies anywhere among them.
  std::int32_t InOrder() {
    constexpr std::uint32_t kSpacing = 64;  // a million entries use 2^26 of the range
    if (drawn_ < size_) return -static_cast<std::int32_t>(drawn_++ * kSpacing);
    return -static_cast<std::int32_t>(uniform_() % (size_ * kSpacing));
  }

  Shape shape_;
  std::uint32_t size_;
  std::uint32_t drawn_ = 0;
  std::mt19937 uniform_;
  HoldPriorities hold_;
};

// No entry carries it: entries get 0, 1, 2, ... as both key and value.
constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

// One queue's life at `size` entries, every call timed.
Life RunLife(const Implementation& library, std::uint32_t size, Shape shape,
             const Workload& workload) {
  CQueue* queue = nullptr;
  if (library.create(&queue) != S_OK) {
    std::fprintf(stderr, "latency_benchmark: CreateQueue of %s failed\n", library.name.c_str());
    std::exit(1);
  }
  Priorities priorities(shape, size);
  Stopwatch stopwatch(std::max(size, 2 * workload.removals));
  Life life;
  std::uint32_t value = 0;

  // Keys and values of the queued entries, by slot, for the removals to
  // pick from.
  std::vector<std::uint32_t> queued(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    const std::int32_t priority = priorities.Next();
    queued[i] = i;
    stopwatch.Time("Push", S_OK, [&] { return queue->Push(i, i, priority); });
  }
  life[kFill] = stopwatch.EndPhase();

  stopwatch.Time("PopByKey", E_QUEUE_NOT_FOUND, [&] { return queue->PopByKey(kAbsent, &value); });
  life[kKeyedMiss] = stopwatch.EndPhase();
  stopwatch.Time("RemoveByValue", E_QUEUE_NOT_FOUND, [&] { return queue->RemoveByValue(kAbsent); });
  life[kValueMiss] = stopwatch.EndPhase();

  std::mt19937 pick(7);
  std::uint32_t next = size;
  for (std::uint32_t r = 0; r < workload.removals; ++r) {
    std::uint32_t& slot = queued[pick() % size];
    const std::uint32_t target = slot;
    if (r % 2 == 0) {
      stopwatch.Time("PopByKey", S_OK, [&] { return queue->PopByKey(target, &value); });
    } else {
      stopwatch.Time("RemoveByValue", S_OK, [&] { return queue->RemoveByValue(target); });
    }
    const std::int32_t priority = priorities.Next();
    stopwatch.Time("Push", S_OK, [&] { return queue->Push(next, next, priority); });
    slot = next++;
  }
  life[kRemovals] = stopwatch.EndPhase();

  for (std::uint32_t c = 0; c < workload.claims; ++c) {
    stopwatch.Time("MarkNext", S_OK, [&] { return queue->MarkNext(&value); });
  }
  life[kClaims] = stopwatch.EndPhase();

  for (std::uint32_t i = 0; i < size; ++i) {
    stopwatch.Time("Pop", S_OK, [&] { return queue->Pop(&value); });
  }
  life[kDrain] = stopwatch.EndPhase();
  const HRESULT last = queue->Pop(&value);
  if (last != E_QUEUE_EMPTY) Unexpected("Pop of the drained queue", last, E_QUEUE_EMPTY);

  library.destroy(queue);
  if (priorities.exhausted()) {
    std::fprintf(stderr, "latency_benchmark: hold ran out of priorities\n");
    std::exit(1);
  }
  return life;
}

double Worst(const Life& life) {
  double worst = 0;
  for (const Summary& phase : life) worst = std::max(worst, phase.worst);
  return worst;
}

// `value` rounded to two significant digits, in plain decimals: 0.00012,
// 0.0034, 1.2, 56, 780.
std::string TwoDigits(double value) {
  if (value <= 0) return "0";
  int exponent = static_cast<int>(std::floor(std::log10(value)));
  const double scale = std::pow(10.0, exponent - 1);
  const double rounded = std::round(value / scale) * scale;
  exponent = static_cast<int>(std::floor(std::log10(rounded)));
  const int decimals = std::max(0, 1 - exponent);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  return text;
}

// "65,536"
std::string Grouped(std::uint32_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Every run of one size, shape and library.
struct Runs {
  std::uint32_t size;
  Shape shape;
  std::size_t library;
  std::vector<Life> lives;
};

// "worst (lowest–highest)" of the runs' values, in ms from ns; one run
// gives only its value.
template <typename Value>
std::string WorstAndRange(const std::vector<Life>& lives, Value value) {
  double lowest = value(lives.front());
  double highest = lowest;
  for (const Life& life : lives) {
    lowest = std::min(lowest, value(life));
    highest = std::max(highest, value(life));
  }
  const std::string worst = TwoDigits(highest / 1e6);
  return lives.size() == 1 ? worst : worst + " (" + TwoDigits(lowest / 1e6) + "–" + worst + ")";
}

void PrintWorstTable(const std::vector<Runs>& all, const std::vector<Implementation>& libraries) {
  const bool comparing = libraries.size() > 1;
  std::printf("| entries | shape |%s", comparing ? " library |" : "");
  for (const char* phase : kPhaseNames) std::printf(" %s |", phase);
  std::printf(" worst |\n|---|---|%s", comparing ? "---|" : "");
  for (int p = 0; p <= kPhaseCount; ++p) std::printf("---|");
  std::printf("\n");
  for (const Runs& runs : all) {
    std::printf("| %s | %s |", Grouped(runs.size).c_str(), kShapeNames[runs.shape]);
    if (comparing) std::printf(" %s |", libraries[runs.library].name.c_str());
    for (std::size_t p = 0; p < kPhaseCount; ++p) {
      std::printf(" %s |", WorstAndRange(runs.lives, [p](const Life& life) {
                             return life[p].worst;
                           }).c_str());
    }
    std::printf(" %s |\n", WorstAndRange(runs.lives, Worst).c_str());
  }
}

// The phases of many calls: each cell the median and the 99th percentile,
// in µs, the highest of the runs.
void PrintPercentileTable(const std::vector<Runs>& all,
                          const std::vector<Implementation>& libraries) {
  const bool comparing = libraries.size() > 1;
  const Phase phases[] = {kFill, kRemovals, kClaims, kDrain};
  std::printf("| entries | shape |%s", comparing ? " library |" : "");
  for (Phase phase : phases) std::printf(" %s |", kPhaseNames[phase]);
  std::printf("\n|---|---|%s", comparing ? "---|" : "");
  for (std::size_t p = 0; p < std::size(phases); ++p) std::printf("---|");
  std::printf("\n");
  for (const Runs& runs : all) {
    std::printf("| %s | %s |", Grouped(runs.size).c_str(), kShapeNames[runs.shape]);
    if (comparing) std::printf(" %s |", libraries[runs.library].name.c_str());
    for (Phase phase : phases) {
      double median = 0;
      double p99 = 0;
      for (const Life& life : runs.lives) {
        median = std::max(median, life[phase].median);
        p99 = std::max(p99, life[phase].p99);
      }
      std::printf(" %s / %s |", TwoDigits(median / 1e3).c_str(), TwoDigits(p99 / 1e3).c_str());
    }
    std::printf("\n");
  }
}

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "latency_benchmark: %s\n", problem);
  std::fprintf(problem != nullptr ? stderr : stdout,
               "usage: latency_benchmark [--quick] [--compare PATH]\n"
               "  --quick         one small run of each shape (the smoke test)\n"
               "  --compare PATH  also time the library at PATH, interleaved with this build's\n");
  return problem != nullptr ? 2 : 0;
}

int Main(int argc, char** argv) {
  const Workload* workload = &kFull;
  std::vector<Implementation> libraries = {{"this build", &CreateQueue, &DeleteQueue}};
  prioq::Library second;  // kept loaded until every queue of it is gone
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      workload = &kQuick;
    } else if (std::strcmp(argv[i], "--compare") == 0) {
      if (i + 1 == argc) return Usage("--compare needs a path");
      if (second.ok()) return Usage("--compare names one library");
      second = prioq::Library::Load(argv[++i]);
      if (!second.ok()) {
        std::fprintf(stderr, "latency_benchmark: %s\n", second.error().c_str());
        return 1;
      }
      libraries.push_back({second.path(), second.createFunction(), second.deleteFunction()});
      if (second.createFunction() == &CreateQueue) {
        std::fprintf(stderr, "latency_benchmark: %s is this build's library itself\n", argv[i]);
      }
    } else if (std::strcmp(argv[i], "--help") == 0) {
      return Usage(nullptr);
    } else {
      return Usage((std::string("unknown argument ") + argv[i]).c_str());
    }
  }

  std::vector<Runs> all;
  for (std::uint32_t size : workload->sizes) {
    for (Shape shape : {kUniform, kHold, kInOrder}) {
      for (std::size_t library = 0; library < libraries.size(); ++library) {
        all.push_back({size, shape, library, {}});
      }
    }
  }
  // Round by round, each round every size and shape once, each library in
  // turn, which goes first alternating between rounds: a change in the
  // machine's load reaches every row and both libraries alike.
  for (std::uint32_t round = 0; round < workload->repetitions; ++round) {
    for (std::size_t row = 0; row < all.size(); row += libraries.size()) {
      for (std::size_t turn = 0; turn < libraries.size(); ++turn) {
        Runs& runs = all[row + (round % 2 == 0 ? turn : libraries.size() - 1 - turn)];
        runs.lives.push_back(RunLife(libraries[runs.library], runs.size, runs.shape, *workload));
        std::fprintf(stderr, "run %u of %u: %s entries, %s, %s: worst call %s ms\n", round + 1,
                     workload->repetitions, Grouped(runs.size).c_str(), kShapeNames[runs.shape],
                     libraries[runs.library].name.c_str(),
                     TwoDigits(Worst(runs.lives.back()) / 1e6).c_str());
      }
    }
  }

  std::printf("The worst single call of each phase, in ms");
  if (workload->repetitions > 1) {
    std::printf(": the worst of %u runs, then the range of the runs' worst", workload->repetitions);
  }
  std::printf(" (removals: %s of each, each followed by a push; claims: %s):\n\n",
              Grouped(workload->removals / 2).c_str(), Grouped(workload->claims).c_str());
  PrintWorstTable(all, libraries);
  std::printf(
      "\nMedian / 99th percentile of the phases of many calls, in µs (the highest of the "
      "runs):\n\n");
  PrintPercentileTable(all, libraries);
  return 0;
}

}  // namespace
}  // namespace prioq::bench

int main(int argc, char** argv) {
  return prioq::bench::Main(argc, argv);
}
