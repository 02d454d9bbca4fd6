// Many threads on one queue: producers and consumers (Pop, two-phase
// MarkNext + RemoveByValue, PopNextUnmarked) lose and duplicate nothing,
// concurrent markers get different entries, and separate queues on separate
// threads do not interfere. Every value pushed is unique, so the invariant
// "each pushed value is taken exactly once" proves that nothing was lost,
// duplicated or handed to two consumers. Each test runs over a range of
// thread counts with the total work held constant. Workers record what goes
// wrong in a WorkerFailures, which also stops the others; the test asserts
// after join.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "prioq.h"
#include "support/queue_handle.h"
#include "support/worker_failures.h"

namespace prioq::testing {
namespace {

constexpr std::uint32_t kTotalEntries = 24000;
// MarkNext walks past every marked entry, so this stays small.
constexpr std::uint32_t kMarkedEntries = 2000;

std::uint32_t UniqueValue(std::uint32_t producer, std::uint32_t sequence) {
  return (producer << 24) | sequence;
}

// Pushes `count` unique values, retrying while the queue is full.
void Produce(CQueue& queue, std::uint32_t producer, std::uint32_t count, WorkerFailures& failures) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t value = UniqueValue(producer, i);
    const auto priority = static_cast<std::int32_t>((value * 2654435761u) % 17) - 8;
    HRESULT hr;
    while ((hr = queue.Push(value, value, priority)) == E_QUEUE_FULL) {
      if (failures.StopRequested()) return;
      std::this_thread::yield();
    }
    if (hr != S_OK) {
      failures.Record("Push of value " + std::to_string(value) + " returned " + StatusText(hr));
      return;
    }
  }
}

// Pops into `taken` until the producers have finished and the queue is
// empty.
void ConsumeByPop(CQueue& queue, const std::atomic<std::uint32_t>& producersLeft,
                  std::vector<std::uint32_t>& taken, WorkerFailures& failures) {
  std::uint32_t value = 0;
  while (!failures.StopRequested()) {
    const bool finished = producersLeft.load() == 0;
    const HRESULT hr = queue.Pop(&value);
    if (hr == S_OK) {
      taken.push_back(value);
      continue;
    }
    if (hr != E_QUEUE_EMPTY) {
      failures.Record("Pop returned " + StatusText(hr));
      return;
    }
    if (finished) return;
    std::this_thread::yield();
  }
}

// Takes entries into `taken` until the producers have finished and the queue
// is empty: in two phases (MarkNext, then RemoveByValue of what it marked),
// or else by PopNextUnmarked. A marker must always find its marked entry
// still queued.
void ConsumeUnmarked(CQueue& queue, bool twoPhase, const std::atomic<std::uint32_t>& producersLeft,
                     std::vector<std::uint32_t>& taken, WorkerFailures& failures) {
  std::uint32_t value = 0;
  while (!failures.StopRequested()) {
    const bool finished = producersLeft.load() == 0;
    const HRESULT hr = twoPhase ? queue.MarkNext(&value) : queue.PopNextUnmarked(&value);
    if (hr == S_OK) {
      if (twoPhase) {
        const HRESULT removed = queue.RemoveByValue(value);
        if (removed != S_OK) {
          failures.Record("marked entry vanished: RemoveByValue(" + std::to_string(value) +
                          ") returned " + StatusText(removed));
          return;
        }
      }
      taken.push_back(value);
      continue;
    }
    if (hr != E_QUEUE_EMPTY && hr != E_QUEUE_NOT_FOUND) {
      failures.Record(std::string(twoPhase ? "MarkNext" : "PopNextUnmarked") + " returned " +
                      StatusText(hr));
      return;
    }
    if (finished && hr == E_QUEUE_EMPTY) return;
    std::this_thread::yield();
  }
}

// Every value of every producer appears exactly once across `taken`.
void ExpectEachValueOnce(std::vector<std::vector<std::uint32_t>>& taken, std::uint32_t producers,
                         std::uint32_t perProducer) {
  std::vector<std::uint32_t> all;
  for (auto& values : taken) all.insert(all.end(), values.begin(), values.end());
  std::sort(all.begin(), all.end());
  std::vector<std::uint32_t> expected;
  for (std::uint32_t p = 0; p < producers; ++p) {
    for (std::uint32_t i = 0; i < perProducer; ++i) expected.push_back(UniqueValue(p, i));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(all.size(), expected.size());
  EXPECT_TRUE(all == expected) << "values lost or taken twice";
}

void JoinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
}

class SharedQueueTest : public ::testing::TestWithParam<std::uint32_t> {};

INSTANTIATE_TEST_SUITE_P(Threads, SharedQueueTest, ::testing::Values(1u, 2u, 4u, 8u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param) {
                           return std::to_string(param.param) + "Threads";
                         });

TEST_P(SharedQueueTest, ProducersAndPopConsumersLoseNothing) {
  const std::uint32_t threads = GetParam();
  const std::uint32_t perProducer = kTotalEntries / threads;
  QueueHandle queue = MakeQueue();
  queue->SetMaxSize(64);  // producers also meet E_QUEUE_FULL
  std::atomic<std::uint32_t> producersLeft{threads};
  std::vector<std::vector<std::uint32_t>> taken(threads);
  WorkerFailures failures;
  std::vector<std::thread> workers;
  for (std::uint32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Produce(*queue, t, perProducer, failures);
      producersLeft.fetch_sub(1);
    });
    workers.emplace_back([&, t] { ConsumeByPop(*queue, producersLeft, taken[t], failures); });
  }
  JoinAll(workers);
  ASSERT_TRUE(failures.NoneRecorded());
  EXPECT_TRUE(queue->IsEmpty());
  ExpectEachValueOnce(taken, threads, perProducer);
}

TEST_P(SharedQueueTest, ConcurrentMarkersReceiveDifferentEntries) {
  const std::uint32_t threads = GetParam();
  QueueHandle queue = MakeQueue();
  WorkerFailures failures;
  Produce(*queue, 0, kMarkedEntries, failures);
  ASSERT_TRUE(failures.NoneRecorded());
  std::vector<std::vector<std::uint32_t>> marked(threads);
  std::vector<std::thread> markers;
  for (std::uint32_t t = 0; t < threads; ++t) {
    markers.emplace_back([&, t] {
      std::uint32_t value = 0;
      HRESULT hr;
      while ((hr = queue->MarkNext(&value)) == S_OK) {
        marked[t].push_back(value);
        if (failures.StopRequested()) return;
      }
      if (hr != E_QUEUE_NOT_FOUND) {
        failures.Record("MarkNext returned " + StatusText(hr) +
                        " where every entry was marked; expected E_QUEUE_NOT_FOUND");
      }
    });
  }
  JoinAll(markers);
  ASSERT_TRUE(failures.NoneRecorded());
  ExpectEachValueOnce(marked, 1, kMarkedEntries);
  EXPECT_FALSE(queue->IsEmpty());  // marking removes nothing
}

// Producers, two-phase consumers and PopNextUnmarked consumers together.
TEST_P(SharedQueueTest, TwoPhaseAndUnmarkedConsumersLoseNothing) {
  const std::uint32_t threads = GetParam();
  const std::uint32_t perProducer = kTotalEntries / threads;
  QueueHandle queue = MakeQueue();
  queue->SetMaxSize(128);
  std::atomic<std::uint32_t> producersLeft{threads};
  std::vector<std::vector<std::uint32_t>> taken(2 * threads);
  WorkerFailures failures;
  std::vector<std::thread> workers;
  for (std::uint32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Produce(*queue, t, perProducer, failures);
      producersLeft.fetch_sub(1);
    });
    workers.emplace_back(
        [&, t] { ConsumeUnmarked(*queue, true, producersLeft, taken[2 * t], failures); });
    workers.emplace_back(
        [&, t] { ConsumeUnmarked(*queue, false, producersLeft, taken[2 * t + 1], failures); });
  }
  JoinAll(workers);
  ASSERT_TRUE(failures.NoneRecorded());
  EXPECT_TRUE(queue->IsEmpty());
  ExpectEachValueOnce(taken, threads, perProducer);
}

// Pushes 20 values from `base` up into `queue` and drains it; returns what
// went wrong, or nothing.
std::string FillAndDrain(CQueue& queue, std::uint32_t base) {
  constexpr std::uint32_t kEntries = 20;
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    const HRESULT hr = queue.Push(i, base + i, 0);
    if (hr != S_OK) return "Push " + std::to_string(i) + " returned " + StatusText(hr);
  }
  const std::vector<std::uint32_t> values = Drain(queue);
  if (values.size() != kEntries) {
    return "drained " + std::to_string(values.size()) + " values, expected 20";
  }
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    if (values[i] != base + i) {
      return "value " + std::to_string(i) + " is " + std::to_string(values[i]) + ", expected " +
             std::to_string(base + i);
    }
  }
  return {};
}

// Fifty rounds of a queue of this thread's own: create, fill, drain, delete.
void UseOwnQueues(std::uint32_t base, WorkerFailures& failures) {
  for (int round = 0; round < 50 && !failures.StopRequested(); ++round) {
    const std::string where = "base " + std::to_string(base) + " round " + std::to_string(round);
    CQueue* queue = nullptr;
    const HRESULT created = CreateQueue(&queue);
    if (created != S_OK || queue == nullptr) {
      failures.Record(where + ": CreateQueue returned " + StatusText(created) +
                      (queue == nullptr ? " and no queue" : ""));
      return;
    }
    const std::string problem = FillAndDrain(*queue, base);
    if (!problem.empty()) failures.Record(where + ": " + problem);
    const HRESULT deleted = DeleteQueue(queue);
    if (deleted != S_OK) failures.Record(where + ": DeleteQueue returned " + StatusText(deleted));
  }
}

TEST(ConcurrencyTest, SeparateQueuesOnSeparateThreadsDoNotInterfere) {
  constexpr std::uint32_t kThreads = 8;
  WorkerFailures failures;
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] { UseOwnQueues(t * 100, failures); });
  }
  JoinAll(threads);
  EXPECT_TRUE(failures.NoneRecorded());
}

}  // namespace
}  // namespace prioq::testing
