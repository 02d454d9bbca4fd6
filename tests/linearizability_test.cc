// Short concurrent histories checked against the sequential model: three
// threads run a few random operations each on a shared queue, every call is
// recorded with its arguments, its result and a global ticket taken just
// before it starts and just after it returns. Some order of the calls that
// respects real-time order (a call that returned before another started
// comes first) must explain every result.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "prioq.h"
#include "support/operation.h"
#include "support/queue_handle.h"
#include "support/queue_model.h"

namespace prioq::testing {
namespace {

constexpr int kThreads = 3;
constexpr int kOpsPerThread = 4;
constexpr int kRounds = 3000;

struct Call {
  Operation op;
  Outcome outcome;
  std::uint64_t invoked = 0;
  std::uint64_t returned = 0;
};

using History = std::vector<std::vector<Call>>;  // one list per thread

class LinearizabilityChecker {
 public:
  explicit LinearizabilityChecker(const History& history) : history_(history) {}

  bool Explains(const QueueModel& start) {
    std::vector<std::size_t> next(history_.size(), 0);
    return Search(start, next);
  }

 private:
  // A call may go next when no other pending call returned before it began.
  bool MayGoNext(const std::vector<std::size_t>& next, std::size_t thread) const {
    const Call& candidate = history_[thread][next[thread]];
    for (std::size_t other = 0; other < history_.size(); ++other) {
      if (other == thread || next[other] == history_[other].size()) continue;
      if (history_[other][next[other]].returned < candidate.invoked) return false;
    }
    return true;
  }

  bool Search(const QueueModel& model, std::vector<std::size_t>& next) {
    bool done = true;
    for (std::size_t thread = 0; thread < history_.size(); ++thread) {
      if (next[thread] == history_[thread].size()) continue;
      done = false;
      if (!MayGoNext(next, thread)) continue;
      const Call& call = history_[thread][next[thread]];
      QueueModel after = model;
      if (Apply(after, call.op) != call.outcome) continue;
      ++next[thread];
      const bool found = Search(after, next);
      --next[thread];
      if (found) return true;
    }
    return done;
  }

  const History& history_;
};

std::string Print(const History& history) {
  std::string text;
  for (std::size_t t = 0; t < history.size(); ++t) {
    for (const Call& call : history[t]) {
      text += "  thread " + std::to_string(t) + " [" + std::to_string(call.invoked) + "," +
              std::to_string(call.returned) + "] " + Describe(call.op) + " -> " +
              Describe(call.outcome) + "\n";
    }
  }
  return text;
}

bool Overlaps(const History& history) {
  for (std::size_t a = 0; a < history.size(); ++a) {
    for (std::size_t b = a + 1; b < history.size(); ++b) {
      for (const Call& x : history[a]) {
        for (const Call& y : history[b]) {
          if (x.invoked < y.returned && y.invoked < x.returned) return true;
        }
      }
    }
  }
  return false;
}

TEST(LinearizabilityTest, ConcurrentHistoriesHaveASequentialExplanation) {
  const OperationDomain domain{3, 4, 2, 3};
  std::mt19937 rng(20261222);
  int overlapping = 0;
  for (int round = 0; round < kRounds; ++round) {
    QueueHandle queue = MakeQueue();
    QueueModel start;
    const int prefill = std::uniform_int_distribution<int>(0, 5)(rng);
    for (int i = 0; i < prefill; ++i) {
      Operation push = RandomOperation(rng, domain);
      push.kind = OpKind::kPush;
      Apply(start, push);
      Apply(*queue, push);
    }
    History history(kThreads);
    for (auto& calls : history) {
      calls.resize(kOpsPerThread);
      for (Call& call : calls) call.op = RandomOperation(rng, domain);
    }

    std::atomic<std::uint64_t> clock{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (auto& calls : history) {
      threads.emplace_back([&clock, &ready, &calls, &queue] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        for (Call& call : calls) {
          call.invoked = clock.fetch_add(1);
          call.outcome = Apply(*queue, call.op);
          call.returned = clock.fetch_add(1);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();

    if (Overlaps(history)) ++overlapping;
    ASSERT_TRUE(LinearizabilityChecker(history).Explains(start))
        << "round " << round << " has no sequential explanation:\n"
        << Print(history);
  }
  RecordProperty("overlapping_histories", overlapping);
  std::printf("%d of %d histories had overlapping calls\n", overlapping, kRounds);
}

TEST(LinearizabilityTest, CheckerRejectsAnImpossibleHistory) {
  // Two calls in real-time order that no sequential run can explain: Pop
  // returned a value that was pushed only after it returned.
  History history(2);
  Operation push;
  push.kind = OpKind::kPush;
  push.value = 7;
  Operation pop;
  pop.kind = OpKind::kPop;
  Outcome popped;
  popped.out = 7;
  history[0].push_back(Call{pop, popped, 0, 1});
  history[1].push_back(Call{push, Outcome{}, 2, 3});
  EXPECT_FALSE(LinearizabilityChecker(history).Explains(QueueModel{}));
  // Overlapping, the same calls are explained by the push going first.
  history[1][0].invoked = 0;
  history[0][0].invoked = 1;
  history[0][0].returned = 3;
  history[1][0].returned = 2;
  EXPECT_TRUE(LinearizabilityChecker(history).Explains(QueueModel{}));
}

}  // namespace
}  // namespace prioq::testing
