// Random operation sequences run on the library and on the sequential model
// side by side; every status, every out-value and every drain order must
// agree. A failure names its seed and step. To replay one seed:
//   PRIOQ_MODEL_SEED=<seed> ./model_test
// Besides the random sequences over small and wide domains: queues filled
// to thousands of entries over hundreds of priorities and drained again;
// keys and values in the shapes hosts use (one key for all, all but
// distinct, a few shared, few values marked and unmarked); and a table of
// runs of equal priority born, split and emptied from either end, extreme
// priorities, a run whose last entry is marked, an indexed run at the tail
// joined at the tail and through the index, each also above and below a
// ballast deep enough for the indexes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "prioq.h"
#include "support/operation.h"
#include "support/queue_handle.h"
#include "support/queue_model.h"

namespace prioq::testing {
namespace {

constexpr int kStepsPerSeed = 30000;
// A fresh queue every so often, so that Close and small limits do not
// dominate a whole seed.
constexpr int kStepsPerQueue = 2500;

std::vector<std::uint32_t> DrainModel(QueueModel& model) {
  std::vector<std::uint32_t> values;
  std::uint32_t value = 0;
  while (model.Pop(&value) == S_OK) values.push_back(value);
  return values;
}

void RunSeed(std::uint32_t seed, const OperationDomain& domain) {
  std::mt19937 rng(seed);
  for (int start = 0; start < kStepsPerSeed; start += kStepsPerQueue) {
    QueueHandle queue = MakeQueue();
    QueueModel model;
    for (int step = start; step < start + kStepsPerQueue; ++step) {
      const Operation op = RandomOperation(rng, domain);
      const Outcome expected = Apply(model, op);
      const Outcome actual = Apply(*queue, op);
      ASSERT_EQ(actual, expected) << "seed " << seed << " step " << step << ": " << Describe(op)
                                  << "\n  library: " << Describe(actual)
                                  << "\n  model:   " << Describe(expected);
    }
    ASSERT_EQ(Drain(*queue), DrainModel(model))
        << "seed " << seed << " drain after step " << start + kStepsPerQueue;
  }
}

// Applies one operation to both sides and compares the outcomes.
::testing::AssertionResult StepAgrees(CQueue& queue, QueueModel& model, const Operation& op) {
  const Outcome expected = Apply(model, op);
  const Outcome actual = Apply(queue, op);
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(op) << "\n  library: " << Describe(actual)
                                       << "\n  model:   " << Describe(expected);
}

// Large queues: fill to kLargeSize entries with mostly pushes, then drain
// to empty with mostly removals, twice per queue, once with many short runs
// and once with fewer, longer ones. Keys and values are drawn from `keys`
// and `values` words.
constexpr std::size_t kLargeSize = 3000;

void RunLargeSeed(std::uint32_t seed, std::uint32_t keys = 2000, std::uint32_t values = 6000) {
  std::mt19937 rng(seed);
  QueueHandle queue = MakeQueue();
  QueueModel model;
  int step = 0;
  for (std::int32_t priorities : {300, 60}) {
    OperationDomain fill{keys, values, priorities, 0};
    fill.pushWeight = 1500;
    fill.closeWeight = 0;
    OperationDomain drain = fill;
    drain.pushWeight = 40;
    while (model.entries().size() < kLargeSize) {
      ASSERT_TRUE(StepAgrees(*queue, model, RandomOperation(rng, fill)))
          << "seed " << seed << " fill step " << step;
      ++step;
    }
    while (!model.IsEmpty()) {
      ASSERT_TRUE(StepAgrees(*queue, model, RandomOperation(rng, drain)))
          << "seed " << seed << " drain step " << step;
      ++step;
    }
    ASSERT_TRUE(queue->IsEmpty());
  }
}

std::vector<std::uint32_t> Seeds() {
  if (const char* replay = std::getenv("PRIOQ_MODEL_SEED")) {
    return {static_cast<std::uint32_t>(std::strtoul(replay, nullptr, 0))};
  }
  return {1, 2, 3, 4, 5, 6, 7, 8};
}

TEST(ModelTest, SmallDomainsAgreeWithTheModel) {
  for (std::uint32_t seed : Seeds()) {
    RunSeed(seed, OperationDomain{});
    if (HasFatalFailure()) return;
  }
}

TEST(ModelTest, WideDomainsAgreeWithTheModel) {
  // Rare collisions and wide priorities: long walks and many not-found cases.
  const OperationDomain wide{1000, 1000, 1 << 20, 300};
  for (std::uint32_t seed : Seeds()) {
    RunSeed(seed, wide);
    if (HasFatalFailure()) return;
  }
}

TEST(ModelTest, LargeQueuesFillAndDrainAgreeWithTheModel) {
  for (std::uint32_t seed : Seeds()) {
    if (seed > 4 && std::getenv("PRIOQ_MODEL_SEED") == nullptr) break;
    RunLargeSeed(seed);
    if (HasFatalFailure()) return;
  }
}

// The searches by key and value, and their upkeep, in the shapes hosts give
// them: every key the same (hosts that do not use keys), words all but
// distinct, a few words shared by many entries, and few values, so that
// several entries of one value stand marked and unmarked at once.
TEST(ModelTest, KeyAndValueShapesAgreeWithTheModel) {
  const struct {
    const char* name;
    std::uint32_t keys;
    std::uint32_t values;
  } kShapes[] = {
      {"one key", 1, 6000},
      {"all but distinct", 1u << 30, 1u << 30},
      {"few keys and values", 8, 8},
      {"few values", 6000, 3},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    for (std::uint32_t seed : Seeds()) {
      if (seed > 2 && std::getenv("PRIOQ_MODEL_SEED") == nullptr) break;
      RunLargeSeed(seed, shape.keys, shape.values);
      if (HasFatalFailure()) return;
    }
  }
}

Operation PushOp(std::uint32_t value, std::int32_t priority) {
  Operation op;
  op.kind = OpKind::kPush;
  op.key = value;
  op.value = value;
  op.priority = priority;
  return op;
}

Operation ValueOp(OpKind kind, std::uint32_t keyAndValue = 0) {
  Operation op;
  op.kind = kind;
  op.key = keyAndValue;
  op.value = keyAndValue;
  return op;
}

// Pushes `count` entries of one priority, values first, first + 1, ...
void PushRun(std::vector<Operation>& ops, std::uint32_t first, int count, std::int32_t priority) {
  for (int i = 0; i < count; ++i)
    ops.push_back(PushOp(first + static_cast<std::uint32_t>(i), priority));
}

struct RunCase {
  const char* name;
  std::vector<Operation> ops;
};

// Runs of equal priority being born, growing, shrinking from either end,
// split and emptied, each followed by pushes that must find their place
// through what is left. Keys equal values here.
std::vector<RunCase> RunCases() {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  std::vector<RunCase> cases;
  auto add = [&cases](const char* name) -> std::vector<Operation>& {
    cases.push_back(RunCase{name, {}});
    return cases.back().ops;
  };
  {
    auto& ops = add("run emptied from its front");
    PushRun(ops, 10, 4, 5);
    PushRun(ops, 20, 3, 3);
    for (int i = 0; i < 4; ++i) ops.push_back(ValueOp(OpKind::kPop));
    ops.push_back(PushOp(30, 5));
    ops.push_back(PushOp(31, 4));
    ops.push_back(PushOp(32, 3));
  }
  {
    auto& ops = add("run emptied from its back");
    PushRun(ops, 10, 4, 5);
    PushRun(ops, 20, 3, 3);
    for (std::uint32_t v : {13u, 12u, 11u}) {
      ops.push_back(ValueOp(OpKind::kRemoveByValue, v));
      ops.push_back(PushOp(40 + v, 4));
    }
    ops.push_back(ValueOp(OpKind::kPopByKey, 10));
    ops.push_back(PushOp(30, 5));
    ops.push_back(PushOp(31, 6));
  }
  {
    auto& ops = add("run split by a removal in its middle");
    PushRun(ops, 10, 5, 5);
    PushRun(ops, 20, 2, 1);
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 12));
    ops.push_back(ValueOp(OpKind::kPopByKey, 13));
    ops.push_back(PushOp(30, 5));
    ops.push_back(PushOp(31, 6));
    ops.push_back(PushOp(32, 4));
  }
  {
    auto& ops = add("lowest run emptied, the run before it becomes the lowest");
    PushRun(ops, 10, 2, 5);
    PushRun(ops, 20, 2, 3);
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 21));
    ops.push_back(ValueOp(OpKind::kPopByKey, 20));
    ops.push_back(PushOp(30, 4));
    ops.push_back(PushOp(31, 5));
    ops.push_back(PushOp(32, 2));
    ops.push_back(PushOp(33, 4));
  }
  {
    auto& ops = add("highest run emptied, pushes above and between");
    PushRun(ops, 10, 3, 9);
    PushRun(ops, 20, 3, 1);
    ops.push_back(ValueOp(OpKind::kPopNextUnmarked));
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 11));
    ops.push_back(ValueOp(OpKind::kPopByKeyIfUnmarked, 12));
    ops.push_back(PushOp(30, 10));
    ops.push_back(PushOp(31, 9));
    ops.push_back(PushOp(32, 5));
  }
  {
    auto& ops = add("extreme priorities");
    ops.push_back(PushOp(1, kMin));
    ops.push_back(PushOp(2, kMax));
    ops.push_back(PushOp(3, 0));
    ops.push_back(PushOp(4, kMin));
    ops.push_back(PushOp(5, kMax));
    ops.push_back(PushOp(6, -1));
    ops.push_back(PushOp(7, kMax - 1));
    ops.push_back(PushOp(8, kMin + 1));
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 5));
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 1));
    ops.push_back(PushOp(9, kMax));
    ops.push_back(PushOp(10, kMin));
  }
  {
    auto& ops = add("run whose last entry is marked");
    PushRun(ops, 10, 3, 5);
    ops.push_back(PushOp(20, 3));
    for (int i = 0; i < 3; ++i) ops.push_back(ValueOp(OpKind::kMarkNext));
    ops.push_back(ValueOp(OpKind::kPopByKeyIfUnmarked, 12));
    ops.push_back(PushOp(30, 5));
    ops.push_back(ValueOp(OpKind::kPopNextUnmarked));
    ops.push_back(ValueOp(OpKind::kPopNextUnmarked));
    ops.push_back(ValueOp(OpKind::kMarkNext));
    ops.push_back(ValueOp(OpKind::kPopByKey, 12));
    ops.push_back(PushOp(31, 5));
    ops.push_back(PushOp(32, 4));
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 31));
  }
  {
    // Removals empty the runs below the indexed range, and the tail's run
    // is indexed: a push that joins it there, one below it and one that
    // joins it again through the index must find its last entry.
    auto& ops = add("indexed run at the tail, joined at the tail and through the index");
    PushRun(ops, 1000, 200, 50);
    ops.push_back(PushOp(10, 10));
    ops.push_back(PushOp(30, 30));
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 10));
    ops.push_back(PushOp(31, 30));
    ops.push_back(PushOp(20, 20));
    ops.push_back(PushOp(32, 30));
    ops.push_back(PushOp(21, 20));
    ops.push_back(PushOp(33, 30));
  }
  {
    auto& ops = add("indexed run at the tail, shortened from its back, then joined");
    PushRun(ops, 1000, 200, 50);
    ops.push_back(PushOp(10, 10));
    PushRun(ops, 30, 3, 30);
    ops.push_back(ValueOp(OpKind::kPopByKey, 10));
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 32));
    ops.push_back(PushOp(20, 20));
    ops.push_back(PushOp(33, 30));
    ops.push_back(ValueOp(OpKind::kRemoveByValue, 20));
    ops.push_back(PushOp(34, 30));
    ops.push_back(PushOp(22, 20));
    ops.push_back(PushOp(35, 30));
  }
  {
    auto& ops = add("rising, then falling, then alternating pushes");
    for (std::uint32_t i = 0; i < 40; ++i) ops.push_back(PushOp(i, static_cast<std::int32_t>(i)));
    for (std::uint32_t i = 0; i < 40; ++i)
      ops.push_back(PushOp(100 + i, -static_cast<std::int32_t>(i)));
    for (std::uint32_t i = 0; i < 40; ++i) {
      ops.push_back(PushOp(200 + i, static_cast<std::int32_t>(i % 2 == 0 ? i : 40 - i)));
    }
    for (std::uint32_t i = 0; i < 20; ++i) ops.push_back(ValueOp(OpKind::kRemoveByValue, 3 * i));
  }
  return cases;
}

// Each case runs in an otherwise empty queue, and again below and above a
// ballast of entries at the highest or the lowest priority, deep enough
// that the queue keeps its indexes as a release build does. Below one, the
// case's lowest run is the tail's, which removals can leave indexed.
constexpr std::uint32_t kBallast = 300;

TEST(ModelTest, RunsBornSplitAndEmptiedAgreeWithTheModel) {
  const struct {
    const char* name;
    std::uint32_t entries;
    std::int32_t priority;
  } kBallasts[] = {{"", 0, 0},
                   {", above a ballast", kBallast, std::numeric_limits<std::int32_t>::min()},
                   {", below a ballast", kBallast, std::numeric_limits<std::int32_t>::max()}};
  for (const RunCase& run : RunCases()) {
    for (const auto& ballast : kBallasts) {
      SCOPED_TRACE(std::string(run.name) + ballast.name);
      QueueHandle queue = MakeQueue();
      QueueModel model;
      for (std::uint32_t i = 0; i < ballast.entries; ++i) {
        ASSERT_TRUE(StepAgrees(*queue, model, PushOp(100000 + i, ballast.priority)));
      }
      for (std::size_t i = 0; i < run.ops.size(); ++i) {
        ASSERT_TRUE(StepAgrees(*queue, model, run.ops[i])) << "step " << i;
      }
      // The searches by key and value and for unmarked entries, through
      // what the case left.
      for (OpKind kind : {OpKind::kRemoveByValue, OpKind::kPopByKey, OpKind::kMarkNext,
                          OpKind::kPopByKeyIfUnmarked, OpKind::kPopNextUnmarked}) {
        for (std::uint32_t word : {10u, 12u, 20u, 31u, 100000u + ballast.entries / 2}) {
          ASSERT_TRUE(StepAgrees(*queue, model, ValueOp(kind, word)));
        }
      }
      EXPECT_EQ(Drain(*queue), DrainModel(model));
    }
  }
}

}  // namespace
}  // namespace prioq::testing
