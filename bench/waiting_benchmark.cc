// Producers and consumers that sleep instead of polling: prioq through
// prioq::WaitingQueue against the blocking queue a host writes itself
// (bench/blocking_peer.h), around std::priority_queue and around a prioq
// queue, on a bounded queue, in a balanced shape and in the two lopsided ones
// (one producer feeding many consumers, many producers feeding one consumer).
// Each iteration moves a fixed number of entries: the producers push their
// share, waiting while the queue is full; the consumers pop, waiting while it
// is empty, until the queue is closed and drained. Reported: entries per
// second (wall clock) and the CPU time the whole process spent per entry, in
// every thread, sleeping ones' wakeups included.

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/blocking_peer.h"
#include "prioq.hpp"

namespace prioq::bench {
namespace {

constexpr std::uint32_t kEntries = 1u << 17;  // per iteration
constexpr std::uint32_t kLimit = 512;

struct Shape {
  std::uint32_t producers;
  std::uint32_t consumers;
};
constexpr Shape kShapes[] = {{4, 4}, {1, 8}, {8, 1}};

// prioq's queue and its waiting layer, behind the peer's API.
class WaitingPeer {
 public:
  static constexpr const char* kName = "prioq";

  explicit WaitingPeer(std::uint32_t limit) : waiting_(Create()) { waiting_.SetMaxSize(limit); }
  ~WaitingPeer() { DeleteQueue(queue_); }
  WaitingPeer(const WaitingPeer&) = delete;
  WaitingPeer& operator=(const WaitingPeer&) = delete;

  bool Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) {
    return waiting_.Push(key, value, priority).ok();
  }
  bool Pop(std::uint32_t& value) {
    const Result result = waiting_.Pop();
    if (!result) return false;
    value = *result.value;
    return true;
  }
  void Close() { waiting_.Close(); }

 private:
  CQueue& Create() {
    if (CreateQueue(&queue_) != S_OK) std::abort();
    return *queue_;
  }
  CQueue* queue_ = nullptr;
  WaitingQueue waiting_;
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename Peer>
void Waiting(benchmark::State& state, Shape shape) {
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Peer queue(kLimit);
    std::atomic<std::uint64_t> consumed{0};
    std::vector<std::thread> producers, consumers;
    const double cpuAtStart = ProcessCpuSeconds();
    state.ResumeTiming();
    for (std::uint32_t c = 0; c < shape.consumers; ++c) {
      consumers.emplace_back([&] {
        std::uint32_t value = 0;
        std::uint64_t mine = 0;
        while (queue.Pop(value)) ++mine;
        consumed.fetch_add(mine);
      });
    }
    for (std::uint32_t p = 0; p < shape.producers; ++p) {
      producers.emplace_back([&, p] {
        std::mt19937 rng(100 + p);
        std::uniform_int_distribution<std::int32_t> priority(-100, 100);
        const std::uint32_t first = p * (kEntries / shape.producers);
        const std::uint32_t last =
            p + 1 == shape.producers ? kEntries : first + kEntries / shape.producers;
        for (std::uint32_t value = first; value < last; ++value) {
          if (!queue.Push(value, value, priority(rng))) std::abort();
        }
      });
    }
    for (std::thread& producer : producers) producer.join();
    queue.Close();
    for (std::thread& consumer : consumers) consumer.join();
    state.PauseTiming();
    cpuSeconds += ProcessCpuSeconds() - cpuAtStart;
    if (consumed.load() != kEntries) {
      state.SkipWithError("an entry was lost or taken twice");
      break;
    }
    state.ResumeTiming();
  }
  const double entries = static_cast<double>(kEntries) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(entries));
  state.counters["cpu_ns_per_entry"] = entries > 0 ? cpuSeconds * 1e9 / entries : 0;
  state.SetLabel(std::to_string(shape.producers) + " producers, " +
                 std::to_string(shape.consumers) + " consumers, limit " + std::to_string(kLimit));
}

template <typename Peer>
void RegisterPeer() {
  for (const Shape& shape : kShapes) {
    const std::string name = std::string("Waiting/") + Peer::kName + "/" +
                             std::to_string(shape.producers) + "x" +
                             std::to_string(shape.consumers) + "/" + std::to_string(kLimit);
    benchmark::RegisterBenchmark(name.c_str(), Waiting<Peer>, shape)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace prioq::bench

int main(int argc, char** argv) {
  prioq::bench::RegisterPeer<prioq::bench::WaitingPeer>();
  prioq::bench::RegisterPeer<prioq::bench::BlockingPeer>();
  prioq::bench::RegisterPeer<prioq::bench::BlockingPrioqPeer>();
  benchmark::AddCustomContext("waiting_entries", std::to_string(prioq::bench::kEntries));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
