// libFuzzer target: decodes the input into a sequence of operations, runs it
// on the library and on the sequential model, and aborts on the first
// disagreement, then compares the drain order. Some inputs are read twice:
// as they are, and widened into bursts (support/operation.h) that fill
// queues to thousands of entries over hundreds of priorities, or over a
// thousand runs, and drain them again. Besides small shapes, the seed
// corpus holds an indexed run at the tail of a queue large enough to index
// (indexed_tail_run) and a fill of the widest bands that grows the run
// index three levels deep before it drains (tall_tree), for the mutations
// to start from.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "prioq.h"
#include "support/operation.h"
#include "support/queue_model.h"

namespace {

using namespace prioq::testing;

// The widened reading skips pushes beyond this many entries, on both sides,
// so that one input stays quick to run.
constexpr std::size_t kWideEntries = 2048;

[[noreturn]] void Disagree(std::size_t step, const Operation& op, const Outcome& actual,
                           const Outcome& expected) {
  std::fprintf(stderr, "step %zu: %s\n  library: %s\n  model:   %s\n", step, Describe(op).c_str(),
               Describe(actual).c_str(), Describe(expected).c_str());
  std::abort();
}

void Step(CQueue& queue, QueueModel& model, std::size_t step, const Operation& op) {
  const Outcome expected = Apply(model, op);
  const Outcome actual = Apply(queue, op);
  if (actual != expected) Disagree(step, op, actual, expected);
}

void Run(const std::uint8_t* data, std::size_t size, bool widened) {
  CQueue* queue = nullptr;
  if (CreateQueue(&queue) != S_OK) std::abort();
  QueueModel model;
  OperationDecoder decoder(data, size);
  Operation op;
  for (std::size_t step = 0; decoder.Next(op); ++step) {
    if (!widened) {
      Step(*queue, model, step, op);
      continue;
    }
    // Closing would end every fill; the plain reading covers Close.
    if (op.kind == OpKind::kClose) continue;
    for (std::uint32_t n = 0; n < BurstLength(op); ++n) {
      if (op.kind == OpKind::kPush && model.entries().size() >= kWideEntries) break;
      Step(*queue, model, step, Widened(op, n));
    }
  }
  std::uint32_t value = 0;
  std::uint32_t expectedValue = 0;
  for (;;) {
    const HRESULT actual = queue->Pop(&value);
    const HRESULT expected = model.Pop(&expectedValue);
    if (actual != expected || (actual == S_OK && value != expectedValue)) {
      std::fprintf(stderr, "drain differs%s\n", widened ? " (widened)" : "");
      std::abort();
    }
    if (actual != S_OK) break;
  }
  if (DeleteQueue(queue) != S_OK) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run(data, size, false);
  // The widened reading is slow (queues of thousands of entries, checked
  // after every step), so only a third of the inputs get it: those with one
  // byte left over after their operations, which the plain reading ignores.
  if (size % 3 == 1) Run(data, size, true);
  return 0;
}
