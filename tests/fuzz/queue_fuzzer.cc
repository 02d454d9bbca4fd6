// libFuzzer target: decodes the input into a sequence of operations, runs it
// on the library and on the sequential model, and aborts on the first
// disagreement, then compares the drain order.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "prioq.h"
#include "support/operation.h"
#include "support/queue_model.h"

namespace {

[[noreturn]] void Disagree(std::size_t step, const prioq::testing::Operation& op,
                           const prioq::testing::Outcome& actual,
                           const prioq::testing::Outcome& expected) {
  std::fprintf(stderr, "step %zu: %s\n  library: %s\n  model:   %s\n", step,
               prioq::testing::Describe(op).c_str(), prioq::testing::Describe(actual).c_str(),
               prioq::testing::Describe(expected).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prioq::testing;
  CQueue* queue = nullptr;
  if (CreateQueue(&queue) != S_OK) std::abort();
  QueueModel model;
  OperationDecoder decoder(data, size);
  Operation op;
  for (std::size_t step = 0; decoder.Next(op); ++step) {
    const Outcome expected = Apply(model, op);
    const Outcome actual = Apply(*queue, op);
    if (actual != expected) Disagree(step, op, actual, expected);
  }
  std::uint32_t value = 0;
  std::uint32_t expectedValue = 0;
  for (;;) {
    const HRESULT actual = queue->Pop(&value);
    const HRESULT expected = model.Pop(&expectedValue);
    if (actual != expected || (actual == S_OK && value != expectedValue)) {
      std::fprintf(stderr, "drain differs\n");
      std::abort();
    }
    if (actual != S_OK) break;
  }
  if (DeleteQueue(queue) != S_OK) std::abort();
  return 0;
}
