// Which status an operation returns when an empty queue and a null
// out-pointer meet, row by row in the order that prioq.h lists each
// operation's conditions. Every row starts from a fresh queue and checks the
// status, the out-value and the queue afterwards: a failed call writes
// nothing and changes nothing.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "prioq.h"
#include "support/operation.h"
#include "support/queue_handle.h"

namespace prioq::testing {
namespace {

constexpr std::uint32_t kUntouched = Outcome::kUntouched;

// What a queue holds, as a host can see it: the unmarked values in queue
// order, then the marked ones in queue order.
struct Contents {
  std::vector<std::uint32_t> unmarked;
  std::vector<std::uint32_t> marked;

  bool operator==(const Contents& other) const {
    return unmarked == other.unmarked && marked == other.marked;
  }
};

void PrintTo(const Contents& contents, std::ostream* os) {
  *os << "unmarked " << ::testing::PrintToString(contents.unmarked) << ", marked "
      << ::testing::PrintToString(contents.marked);
}

// Empties the queue to read what it held.
Contents TakeContents(CQueue& queue) {
  Contents contents;
  std::uint32_t value = 0;
  while (queue.PopNextUnmarked(&value) == S_OK) contents.unmarked.push_back(value);
  contents.marked = Drain(queue);
  return contents;
}

enum class Start { kEmpty, kHolding };
enum class Pointer { kNull, kValid, kNone };

// kHolding is (key, value, priority) (1,10,5) (2,20,4) (1,11,4) (3,30,1), in
// that queue order, none marked. Keyed operations ask for key 2 and
// RemoveByValue for value 20: the second entry, so that taking the match
// differs from taking the head.
const Contents kNothing{};
const Contents kAllFour{{10, 20, 11, 30}, {}};

struct PrecedenceCase {
  OpKind kind;
  Start start;
  Pointer pointer;
  HRESULT status;
  std::uint32_t out;  // kUntouched: nothing may be written
  Contents after;
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) {
  *os << OpName(c.kind) << (c.start == Start::kEmpty ? " on an empty queue" : " on a holding queue")
      << (c.pointer == Pointer::kNull ? " with a null out-pointer" : "");
}

std::string CaseName(const ::testing::TestParamInfo<PrecedenceCase>& info) {
  const PrecedenceCase& c = info.param;
  std::string name = OpName(c.kind);
  name += c.start == Start::kEmpty ? "_EmptyQueue" : "_HoldingQueue";
  if (c.pointer != Pointer::kNone) name += c.pointer == Pointer::kNull ? "_NullOut" : "_ValidOut";
  return name;
}

class StatusPrecedenceTest : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(StatusPrecedenceTest, ChecksEmptinessAndPointerInTheDocumentedOrder) {
  const PrecedenceCase& c = GetParam();
  QueueHandle queue = MakeQueue();
  if (c.start == Start::kHolding) {
    ASSERT_EQ(queue->Push(2, 20, 4), S_OK);
    ASSERT_EQ(queue->Push(3, 30, 1), S_OK);
    ASSERT_EQ(queue->Push(1, 10, 5), S_OK);
    ASSERT_EQ(queue->Push(1, 11, 4), S_OK);
  }
  Operation op;
  op.kind = c.kind;
  op.key = 2;
  op.value = 20;
  op.nullOut = c.pointer == Pointer::kNull;

  const Outcome outcome = Apply(*queue, op);
  EXPECT_EQ(outcome.status, c.status) << Describe(outcome);
  EXPECT_EQ(outcome.out, c.out) << "out-value";
  EXPECT_EQ(queue->IsEmpty(), c.after.unmarked.empty() && c.after.marked.empty());
  EXPECT_EQ(TakeContents(*queue), c.after);
}

using S = Start;
using P = Pointer;

// For each operation, its conditions in the order they are tested.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, StatusPrecedenceTest,
    ::testing::Values(
        // Pop: emptiness, then the pointer.
        PrecedenceCase{OpKind::kPop, S::kEmpty, P::kNull, E_QUEUE_EMPTY, kUntouched, kNothing},
        PrecedenceCase{OpKind::kPop, S::kEmpty, P::kValid, E_QUEUE_EMPTY, kUntouched, kNothing},
        PrecedenceCase{OpKind::kPop, S::kHolding, P::kNull, E_INVALIDARG, kUntouched, kAllFour},
        PrecedenceCase{OpKind::kPop, S::kHolding, P::kValid, S_OK, 10, {{20, 11, 30}, {}}},
        // PopByKey: emptiness, then the pointer.
        PrecedenceCase{OpKind::kPopByKey, S::kEmpty, P::kNull, E_QUEUE_EMPTY, kUntouched, kNothing},
        PrecedenceCase{OpKind::kPopByKey, S::kEmpty, P::kValid, E_QUEUE_EMPTY, kUntouched,
                       kNothing},
        PrecedenceCase{OpKind::kPopByKey, S::kHolding, P::kNull, E_INVALIDARG, kUntouched,
                       kAllFour},
        PrecedenceCase{OpKind::kPopByKey, S::kHolding, P::kValid, S_OK, 20, {{10, 11, 30}, {}}},
        // RemoveByValue: emptiness; it has no out-pointer.
        PrecedenceCase{OpKind::kRemoveByValue, S::kEmpty, P::kNone, E_QUEUE_EMPTY, kUntouched,
                       kNothing},
        PrecedenceCase{
            OpKind::kRemoveByValue, S::kHolding, P::kNone, S_OK, kUntouched, {{10, 11, 30}, {}}},
        // MarkNext: the pointer, then emptiness.
        PrecedenceCase{OpKind::kMarkNext, S::kEmpty, P::kNull, E_INVALIDARG, kUntouched, kNothing},
        PrecedenceCase{OpKind::kMarkNext, S::kHolding, P::kNull, E_INVALIDARG, kUntouched,
                       kAllFour},
        PrecedenceCase{OpKind::kMarkNext, S::kEmpty, P::kValid, E_QUEUE_EMPTY, kUntouched,
                       kNothing},
        PrecedenceCase{OpKind::kMarkNext, S::kHolding, P::kValid, S_OK, 10, {{20, 11, 30}, {10}}},
        // PopNextUnmarked: the pointer, then emptiness.
        PrecedenceCase{OpKind::kPopNextUnmarked, S::kEmpty, P::kNull, E_INVALIDARG, kUntouched,
                       kNothing},
        PrecedenceCase{OpKind::kPopNextUnmarked, S::kHolding, P::kNull, E_INVALIDARG, kUntouched,
                       kAllFour},
        PrecedenceCase{OpKind::kPopNextUnmarked, S::kEmpty, P::kValid, E_QUEUE_EMPTY, kUntouched,
                       kNothing},
        PrecedenceCase{
            OpKind::kPopNextUnmarked, S::kHolding, P::kValid, S_OK, 10, {{20, 11, 30}, {}}},
        // PopByKeyIfUnmarked: the pointer, then emptiness.
        PrecedenceCase{OpKind::kPopByKeyIfUnmarked, S::kEmpty, P::kNull, E_INVALIDARG, kUntouched,
                       kNothing},
        PrecedenceCase{OpKind::kPopByKeyIfUnmarked, S::kHolding, P::kNull, E_INVALIDARG, kUntouched,
                       kAllFour},
        PrecedenceCase{OpKind::kPopByKeyIfUnmarked, S::kEmpty, P::kValid, E_QUEUE_EMPTY, kUntouched,
                       kNothing},
        PrecedenceCase{
            OpKind::kPopByKeyIfUnmarked, S::kHolding, P::kValid, S_OK, 20, {{10, 11, 30}, {}}}),
    CaseName);

}  // namespace
}  // namespace prioq::testing
