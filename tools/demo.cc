#include "tools/demo.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "prioq.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace prioq::tools {
namespace {

using Clock = std::chrono::steady_clock;

// Keys repeat every kKeySpace entries, so PopByKey of a random key often
// finds one.
constexpr std::uint32_t kKeySpace = 64;

// The ways an entry can leave the queue.
enum Path { kTwoPhase, kPop, kPopNextUnmarked, kPopByKey, kDrain, kPathCount };
const char* const kPathNames[kPathCount] = {"MarkNext + RemoveByValue", "Pop", "PopNextUnmarked",
                                            "PopByKey", "drain after Close"};

// The first status outside what an operation may answer, and how many.
struct Unexpected {
  std::atomic<std::uint64_t> count{0};
  const char* operation = nullptr;  // written once, by the first to count
  HRESULT status = S_OK;
};

struct Shared {
  explicit Shared(std::uint32_t entries) : pushed(entries), removals(entries) {}

  std::vector<std::atomic<std::uint8_t>> pushed;    // per value: Push accepted it
  std::vector<std::atomic<std::uint8_t>> removals;  // per value: times removed, at most 255
  std::atomic<std::uint64_t> produced{0};
  std::atomic<std::uint64_t> consumedBy[kPathCount] = {};
  std::atomic<std::uint64_t> claimsOvertaken{0};  // marked, then taken by Pop/PopByKey
  std::atomic<std::uint64_t> foreignValues{0};    // handed out, outside the values pushed
  std::atomic<std::uint32_t> firstForeignValue{0};
  std::atomic<std::uint32_t> producersLeft{0};
  Unexpected unexpected;
};

std::uint64_t Consumed(const Shared& shared) {
  std::uint64_t total = 0;
  for (const auto& count : shared.consumedBy) total += count.load();
  return total;
}

void Removed(Shared& shared, std::uint32_t value, Path path) {
  shared.consumedBy[path].fetch_add(1);
  if (value >= shared.removals.size()) {
    if (shared.foreignValues.fetch_add(1) == 0) shared.firstForeignValue = value;
    return;
  }
  // Saturating, so that a value handed out 256 times never reads as lost.
  std::atomic<std::uint8_t>& removals = shared.removals[value];
  std::uint8_t seen = removals.load();
  while (seen != 255 &&
         !removals.compare_exchange_weak(seen, static_cast<std::uint8_t>(seen + 1))) {
  }
}

// Counts a status that `operation` answered and the demo does not expect of
// it; the first one is kept for the summary.
void SawUnexpected(Shared& shared, const char* operation, HRESULT status) {
  if (shared.unexpected.count.fetch_add(1) != 0) return;
  shared.unexpected.operation = operation;
  shared.unexpected.status = status;
}

void Produce(WaitingQueue& queue, Shared& shared, std::uint32_t first, std::uint32_t count,
             std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> priority(-100, 100);
  for (std::uint32_t value = first; value < first + count; ++value) {
    // Tries first, and sleeps only while the queue is full.
    const Status status = queue.Push(value % kKeySpace, value, priority(rng));
    if (!status.ok()) {
      SawUnexpected(shared, "Push", status.code());
      continue;
    }
    shared.pushed[value] = 1;
    shared.produced.fetch_add(1);
  }
  shared.producersLeft.fetch_sub(1);
}

// The status by which `path` says it found nothing to take; any other
// failure is outside what the operation may answer here. MarkNext and
// PopNextUnmarked find nothing when every entry is marked, PopByKey when no
// entry has the key.
bool FoundNothing(Path path, HRESULT status) {
  if (status == E_QUEUE_EMPTY) return true;
  return path != kPop && status == E_QUEUE_NOT_FOUND;
}

const char* OperationOf(Path path) {
  switch (path) {
    case kTwoPhase:
      return "MarkNext";
    case kPopNextUnmarked:
      return "PopNextUnmarked";
    case kPopByKey:
      return "PopByKey";
    default:
      return "Pop";
  }
}

// Removes the entry a consumer claimed with MarkNext. Pop and PopByKey ignore
// marks, so another consumer may have taken it meanwhile.
void RemoveClaimed(WaitingQueue& queue, Shared& shared, std::uint32_t value) {
  const Status status = queue.RemoveByValue(value);
  if (status.ok()) {
    Removed(shared, value, kTwoPhase);
  } else if (status == E_QUEUE_NOT_FOUND || status == E_QUEUE_EMPTY) {
    shared.claimsOvertaken.fetch_add(1);
  } else {
    SawUnexpected(shared, "RemoveByValue", status.code());
  }
}

// One attempt along `path`; false when the queue had nothing for it. The
// waiting paths sleep until there is an entry for them, and come back
// empty-handed only once the queue is closed with nothing left for them;
// PopByKey does not wait, as its key may never come.
bool ConsumeOnce(WaitingQueue& queue, Shared& shared, Path path, std::mt19937& rng) {
  Result result;
  switch (path) {
    case kTwoPhase:
      result = queue.MarkNext();
      if (!result) break;
      // The claimed entry would be processed here.
      RemoveClaimed(queue, shared, *result.value);
      return true;
    case kPop:
      result = queue.Pop();
      break;
    case kPopNextUnmarked:
      result = queue.PopNextUnmarked();
      break;
    case kPopByKey:
      result = queue.PopByKey(std::uniform_int_distribution<std::uint32_t>(0, kKeySpace - 1)(rng));
      break;
    default:
      return false;
  }
  if (result) {
    Removed(shared, *result.value, path);
    return true;
  }
  if (!FoundNothing(path, result.status.code())) {
    SawUnexpected(shared, OperationOf(path), result.status.code());
  }
  return false;
}

void Consume(WaitingQueue& queue, Shared& shared, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // Mostly two-phase consumption, as a careful host would do it.
  std::discrete_distribution<int> pick({55, 15, 20, 10});
  for (;;) {
    if (ConsumeOnce(queue, shared, static_cast<Path>(pick(rng)), rng)) continue;
    // A missed PopByKey is followed by a waiting path; a waiting path comes
    // back empty only after Close.
    if (queue.IsClosed()) return;
  }
}

// One line of progress, with how many threads sleep right now, waiting for
// room (producers) or for an entry (consumers).
void PrintProgress(std::ostream& out, WaitingQueue& queue, const Shared& shared,
                   const DemoOptions& options, double seconds) {
  const WaitingQueue::Waiters asleep = queue.Waiting();
  char line[200];
  std::snprintf(line, sizeof line,
                "%6.2f s  produced %10llu  consumed %10llu  of %u  asleep: %u for room, %u for "
                "an entry",
                seconds, static_cast<unsigned long long>(shared.produced.load()),
                static_cast<unsigned long long>(Consumed(shared)), options.entries, asleep.forRoom,
                asleep.forEntry + asleep.forUnmarked);
  if (options.live) {
    out << "\r" << line << std::flush;
  } else {
    out << line << "\n" << std::flush;
  }
}

#if defined(__MINGW32__)
#define PRIOQ_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PRIOQ_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

PRIOQ_PRINTF_FORMAT(1, 2) std::string Format(const char* format, ...) {
  char line[200];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

// CPU time the whole process has used so far, in user and in system mode.
struct CpuTime {
  double user = 0;
  double system = 0;
};

#if defined(_WIN32)
double Seconds(const FILETIME& time) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<double>(ticks) / 1e7;  // 100 ns ticks
}

CpuTime ProcessCpuTime() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
  return {Seconds(user), Seconds(kernel)};
}
#else
double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

CpuTime ProcessCpuTime() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return {};
  return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}
#endif

const char* Entries(std::uint64_t count) {
  return count == 1 ? "entry" : "entries";
}

// "1 producer", "4 producers".
std::string Threads(std::uint32_t count, const char* kind) {
  return std::to_string(count) + " " + kind + (count == 1 ? "" : "s");
}

// "(value 7)" for one, "(first: value 7)" for more.
std::string Example(std::uint64_t count, std::uint32_t value) {
  return Format(count == 1 ? "(value %u)" : "(first: value %u)", value);
}

// Entries whose removal count is wrong: `lost` were pushed and never removed,
// `twice` removed more than once, `unpushed` removed but never pushed.
struct Tally {
  std::uint64_t lost = 0, twice = 0, unpushed = 0;
  std::uint32_t firstLost = 0, firstTwice = 0, firstUnpushed = 0;
};

void Count(std::uint64_t& count, std::uint32_t& first, std::uint32_t value) {
  if (count++ == 0) first = value;
}

Tally TallyRemovals(const Shared& shared) {
  Tally tally;
  for (std::uint32_t value = 0; value < shared.removals.size(); ++value) {
    const unsigned removals = shared.removals[value].load();
    const bool pushed = shared.pushed[value].load() != 0;
    if (pushed && removals == 0) Count(tally.lost, tally.firstLost, value);
    if (removals > 1) Count(tally.twice, tally.firstTwice, value);
    if (!pushed && removals != 0) Count(tally.unpushed, tally.firstUnpushed, value);
  }
  return tally;
}

// What went wrong, one line each; none when every entry pushed was consumed
// exactly once and every status was one the operation may answer.
std::vector<std::string> Problems(const Shared& shared, HRESULT closedPush) {
  std::vector<std::string> problems;
  using ull = unsigned long long;
  const Tally tally = TallyRemovals(shared);
  if (tally.lost != 0) {
    problems.push_back(
        Format("%llu %s lost: pushed, never consumed ", ull{tally.lost}, Entries(tally.lost)) +
        Example(tally.lost, tally.firstLost));
  }
  if (tally.twice != 0) {
    problems.push_back(
        Format("%llu %s consumed more than once ", ull{tally.twice}, Entries(tally.twice)) +
        Example(tally.twice, tally.firstTwice));
  }
  const std::uint64_t unpushed = tally.unpushed + shared.foreignValues.load();
  if (unpushed != 0) {
    const std::uint32_t first =
        tally.unpushed != 0 ? tally.firstUnpushed : shared.firstForeignValue.load();
    problems.push_back(Format("%llu %s consumed, never pushed ", ull{unpushed}, Entries(unpushed)) +
                       Example(unpushed, first));
  }
  const std::uint64_t unexpected = shared.unexpected.count.load();
  if (unexpected != 0) {
    problems.push_back(Format("%llu unexpected %s: %s answered ", ull{unexpected},
                              unexpected == 1 ? "status" : "statuses, the first",
                              shared.unexpected.operation) +
                       StatusName(shared.unexpected.status));
  }
  if (closedPush != E_UNEXPECTED) {
    problems.push_back("Push after Close answered " + StatusName(closedPush) +
                       ", not E_UNEXPECTED");
  }
  return problems;
}

// Takes what is left after Close; the last Pop must find the queue empty.
void Drain(WaitingQueue& queue, Shared& shared) {
  Result drained;
  while ((drained = queue.Pop(std::chrono::seconds(0)))) Removed(shared, *drained.value, kDrain);
  if (drained.status != E_QUEUE_EMPTY) SawUnexpected(shared, "Pop", drained.status.code());
}

}  // namespace

bool RunDemo(CQueue& rawQueue, const DemoOptions& options, std::ostream& out) {
  // Every thread goes through the waiting queue, so that each wait hears of
  // every push and every removal.
  WaitingQueue queue(rawQueue);
  out << "prioq demo: " << Threads(options.producers, "producer") << ", "
      << Threads(options.consumers, "consumer") << ", " << options.entries << " "
      << Entries(options.entries) << ", limit " << options.limit << ", seed " << options.seed
      << "\n";
  auto shared = std::make_unique<Shared>(options.entries);
  shared->producersLeft = options.producers;
  queue.SetMaxSize(options.limit);

  const Clock::time_point start = Clock::now();
  const CpuTime cpuAtStart = ProcessCpuTime();
  std::vector<std::thread> threads;
  const std::uint32_t share = options.entries / options.producers;
  for (std::uint32_t p = 0; p < options.producers; ++p) {
    const std::uint32_t first = p * share;
    const std::uint32_t count = p + 1 == options.producers ? options.entries - first : share;
    threads.emplace_back(Produce, std::ref(queue), std::ref(*shared), first, count,
                         options.seed * 7919u + p);
  }
  for (std::uint32_t c = 0; c < options.consumers; ++c) {
    threads.emplace_back(Consume, std::ref(queue), std::ref(*shared), options.seed * 104729u + c);
  }

  // Waiting for the producers alone, never for a count: an entry the library
  // lost would never be consumed. Consumers stop once the producers are done
  // and the queue is empty; what the drain then finds missing is lost.
  const auto interval = options.live ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
  Clock::time_point nextReport = start + interval;
  while (shared->producersLeft.load() != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Clock::now() >= nextReport) {
      PrintProgress(out, queue, *shared, options,
                    std::chrono::duration<double>(Clock::now() - start).count());
      nextReport += interval;
    }
  }
  queue.Close();
  for (std::thread& thread : threads) thread.join();
  Drain(queue, *shared);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const CpuTime cpuAtEnd = ProcessCpuTime();
  const Status closedPush = queue.Push(0, 0, 0);
  if (options.live) {
    PrintProgress(out, queue, *shared, options, seconds);
    out << "\n";
  }

  const std::uint64_t consumed = Consumed(*shared);
  using ull = unsigned long long;
  out << Format("produced   %12llu\n", ull{shared->produced});
  out << Format("consumed   %12llu\n", ull{consumed});
  for (int path = 0; path < kPathCount; ++path) {
    out << Format("  %-26s %10llu\n", kPathNames[path], ull{shared->consumedBy[path]});
  }
  out << Format("claims overtaken by Pop/PopByKey: %llu\n", ull{shared->claimsOvertaken});
  out << "Push after Close: " << closedPush.name() << "\n";
  out << Format("throughput %12.0f entries/s  (%.3f s)\n",
                seconds > 0 ? static_cast<double>(consumed) / seconds : 0.0, seconds);
  const double user = cpuAtEnd.user - cpuAtStart.user;
  const double system = cpuAtEnd.system - cpuAtStart.system;
  out << Format("cpu time   %12.3f s  (user %.3f s, system %.3f s: %.1f cores busy)\n",
                user + system, user, system, seconds > 0 ? (user + system) / seconds : 0.0);
  const std::vector<std::string> problems = Problems(*shared, closedPush.code());
  if (problems.empty()) out << "check      ok: every entry produced was consumed exactly once\n";
  for (const std::string& problem : problems) out << "check      FAILED: " << problem << "\n";
  return problems.empty();
}

}  // namespace prioq::tools
