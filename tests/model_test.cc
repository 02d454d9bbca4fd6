// Random operation sequences run on the library and on the sequential model
// side by side; every status, every out-value and every drain order must
// agree. A failure names its seed and step. To replay one seed:
//   PRIOQ_MODEL_SEED=<seed> ./model_test

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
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

}  // namespace
}  // namespace prioq::testing
