// Many threads on one queue. Every value pushed is unique, so the invariant
// "each pushed value is taken exactly once" proves that nothing was lost,
// duplicated or handed to two consumers. Each test runs over a range of
// thread counts with the total work held constant.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "prioq.h"
#include "support/queue_handle.h"

namespace prioq::testing {
namespace {

constexpr std::uint32_t kTotalEntries = 24000;
// MarkNext walks past every marked entry, so this stays small.
constexpr std::uint32_t kMarkedEntries = 2000;

std::uint32_t UniqueValue(std::uint32_t producer, std::uint32_t sequence) {
  return (producer << 24) | sequence;
}

// Pushes `count` unique values, retrying while the queue is full.
void Produce(CQueue& queue, std::uint32_t producer, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t value = UniqueValue(producer, i);
    const auto priority = static_cast<std::int32_t>((value * 2654435761u) % 17) - 8;
    HRESULT hr;
    while ((hr = queue.Push(value, value, priority)) == E_QUEUE_FULL) std::this_thread::yield();
    ASSERT_EQ(hr, S_OK);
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

class ThreadCountTest : public ::testing::TestWithParam<std::uint32_t> {};

INSTANTIATE_TEST_SUITE_P(Threads, ThreadCountTest, ::testing::Values(1u, 2u, 4u, 8u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param) {
                           return std::to_string(param.param) + "Threads";
                         });

TEST_P(ThreadCountTest, ProducersAndPopConsumersLoseNothing) {
  const std::uint32_t threads = GetParam();
  const std::uint32_t perProducer = kTotalEntries / threads;
  QueueHandle queue = MakeQueue();
  queue->SetMaxSize(64);  // producers also meet E_QUEUE_FULL
  std::atomic<std::uint32_t> producersLeft{threads};
  std::vector<std::vector<std::uint32_t>> taken(threads);
  std::vector<std::thread> workers;
  for (std::uint32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Produce(*queue, t, perProducer);
      producersLeft.fetch_sub(1);
    });
    workers.emplace_back([&, t] {
      std::uint32_t value = 0;
      for (;;) {
        const bool finished = producersLeft.load() == 0;
        const HRESULT hr = queue->Pop(&value);
        if (hr == S_OK) {
          taken[t].push_back(value);
        } else {
          ASSERT_EQ(hr, E_QUEUE_EMPTY);
          if (finished) return;
          std::this_thread::yield();
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_TRUE(queue->IsEmpty());
  ExpectEachValueOnce(taken, threads, perProducer);
}

TEST_P(ThreadCountTest, ConcurrentMarkersReceiveDifferentEntries) {
  const std::uint32_t threads = GetParam();
  QueueHandle queue = MakeQueue();
  Produce(*queue, 0, kMarkedEntries);
  std::vector<std::vector<std::uint32_t>> marked(threads);
  std::vector<std::thread> markers;
  for (std::uint32_t t = 0; t < threads; ++t) {
    markers.emplace_back([&, t] {
      std::uint32_t value = 0;
      HRESULT hr;
      while ((hr = queue->MarkNext(&value)) == S_OK) marked[t].push_back(value);
      EXPECT_EQ(hr, E_QUEUE_NOT_FOUND);
    });
  }
  for (std::thread& marker : markers) marker.join();
  ExpectEachValueOnce(marked, 1, kMarkedEntries);
  EXPECT_FALSE(queue->IsEmpty());  // marking removes nothing
}

// Producers, two-phase consumers (MarkNext, then RemoveByValue of what they
// marked) and PopNextUnmarked consumers together. A marker must always find
// its marked entry still queued.
TEST_P(ThreadCountTest, TwoPhaseConsumersLoseNothing) {
  const std::uint32_t threads = GetParam();
  const std::uint32_t perProducer = kTotalEntries / threads;
  QueueHandle queue = MakeQueue();
  queue->SetMaxSize(128);
  std::atomic<std::uint32_t> producersLeft{threads};
  std::vector<std::vector<std::uint32_t>> taken(2 * threads);
  std::vector<std::thread> workers;
  auto consume = [&](std::vector<std::uint32_t>& mine, bool twoPhase) {
    std::uint32_t value = 0;
    for (;;) {
      const bool finished = producersLeft.load() == 0;
      const HRESULT hr = twoPhase ? queue->MarkNext(&value) : queue->PopNextUnmarked(&value);
      if (hr == S_OK) {
        if (twoPhase) {
          ASSERT_EQ(queue->RemoveByValue(value), S_OK) << "marked entry vanished";
        }
        mine.push_back(value);
        continue;
      }
      ASSERT_TRUE(hr == E_QUEUE_EMPTY || hr == E_QUEUE_NOT_FOUND) << std::hex << hr;
      if (finished && hr == E_QUEUE_EMPTY) return;
      std::this_thread::yield();
    }
  };
  for (std::uint32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Produce(*queue, t, perProducer);
      producersLeft.fetch_sub(1);
    });
    workers.emplace_back([&, t] { consume(taken[2 * t], true); });
    workers.emplace_back([&, t] { consume(taken[2 * t + 1], false); });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_TRUE(queue->IsEmpty());
  ExpectEachValueOnce(taken, threads, perProducer);
}

TEST(ConcurrencyTest, QueuesOnManyThreadsAreIndependent) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int round = 0; round < 50; ++round) {
        QueueHandle queue = MakeQueue();
        for (std::uint32_t i = 0; i < 20; ++i) {
          ASSERT_EQ(queue->Push(i, static_cast<std::uint32_t>(t) * 100 + i, 0), S_OK);
        }
        const std::vector<std::uint32_t> values = Drain(*queue);
        ASSERT_EQ(values.size(), 20u);
        for (std::uint32_t i = 0; i < 20; ++i) {
          ASSERT_EQ(values[i], static_cast<std::uint32_t>(t) * 100 + i);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace prioq::testing
