// The core of the queue: order by priority then arrival (the extreme
// priorities included), the limit, the closed state and their precedence
// (a full queue is reported before a closed one), and how Push fails.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "prioq.h"
#include "support/queue_handle.h"

namespace prioq::testing {
namespace {

// Each row must list every pushed index exactly once in popped, because the drained values are
// compared as a whole.
struct OrderCase {
  // GoogleTest appends this to the test's name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::int32_t> priorities;  // pushed in turn, value = index
  std::vector<std::uint32_t> popped;     // values in the order they pop
};

class OrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, PopsByPriorityThenArrival) {
  QueueHandle queue = MakeQueue();
  const OrderCase& c = GetParam();
  for (std::size_t i = 0; i < c.priorities.size(); ++i) {
    // All entries share key 100, so only priority and arrival can decide the order, and the index
    // as value tells equal priorities apart.
    ASSERT_EQ(queue->Push(100, static_cast<std::uint32_t>(i), c.priorities[i]), S_OK);
  }
  EXPECT_EQ(Drain(*queue), c.popped);
  EXPECT_TRUE(queue->IsEmpty());
}

// In the last row the fives were pushed at indexes 0 and 3, the threes at 2 and 4, the ones at 1
// and 5, hence 0, 3, 2, 4, 1, 5. The INT_MIN and INT_MAX rows would expose a comparison done by
// subtraction, which overflows there.
INSTANTIATE_TEST_SUITE_P(
    Orders, OrderTest,
    ::testing::Values(
        OrderCase{"HighestPriorityFirst", {1, 5, 3}, {1, 2, 0}},
        OrderCase{"EqualPrioritiesKeepPushOrder", {4, 4, 4, 4}, {0, 1, 2, 3}},
        OrderCase{"LaterHigherPriorityGoesFirst", {2, 2, 2, 9}, {3, 0, 1, 2}},
        OrderCase{"NegativeBelowZero", {0, -1, 2}, {2, 0, 1}},
        OrderCase{"Int32MinAndMax", {0, INT_MIN, INT_MAX, -1, 1}, {2, 4, 0, 3, 1}},
        OrderCase{"Int32MinAndMaxRepeated", {INT_MIN, INT_MAX, INT_MIN, INT_MAX}, {1, 3, 0, 2}},
        OrderCase{"EachPushANewHead", {1, 2, 3, 4}, {3, 2, 1, 0}},
        OrderCase{"AtOrBelowTailAppends", {5, 3, 3, 1, 1}, {0, 1, 2, 3, 4}},
        OrderCase{"IntoTheMiddleAfterEqualPriorities", {5, 1, 3, 5, 3, 1}, {0, 3, 2, 4, 1, 5}}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return param.param.name; });

TEST(QueueCoreTest, LimitRefusesPushUntilRoomIsMade) {
  QueueHandle queue = MakeQueue();
  queue->SetMaxSize(2);
  EXPECT_EQ(queue->GetMaxSize(), 2u);
  EXPECT_EQ(queue->Push(1, 1, 0), S_OK);
  EXPECT_EQ(queue->Push(2, 2, 0), S_OK);
  // Priority 99 outranks both held entries, yet the push neither evicts one nor gets in. Had it
  // been kept, its value 3 would lead the final drain instead of following 2.
  EXPECT_EQ(queue->Push(3, 3, 99), E_QUEUE_FULL);
  std::uint32_t value = 0;
  EXPECT_EQ(queue->Pop(&value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(queue->Push(3, 3, 0), S_OK);
  EXPECT_EQ(Drain(*queue), (std::vector<std::uint32_t>{2, 3}));
}

TEST(QueueCoreTest, LoweringTheLimitKeepsEntriesAndZeroLiftsIt) {
  QueueHandle queue = MakeQueue();
  for (std::uint32_t i = 0; i < 4; ++i) ASSERT_EQ(queue->Push(i, i, 0), S_OK);
  queue->SetMaxSize(2);
  EXPECT_EQ(queue->Push(9, 9, 0), E_QUEUE_FULL);
  std::uint32_t value = 0;
  ASSERT_EQ(queue->Pop(&value), S_OK);
  EXPECT_EQ(queue->Push(9, 9, 0), E_QUEUE_FULL);  // three left, limit two
  ASSERT_EQ(queue->Pop(&value), S_OK);
  // A queue holding exactly its limit is full; only the next Pop, leaving one entry of two, lets a
  // push through.
  EXPECT_EQ(queue->Push(9, 9, 0), E_QUEUE_FULL);  // two left
  ASSERT_EQ(queue->Pop(&value), S_OK);
  EXPECT_EQ(queue->Push(9, 9, 0), S_OK);
  // Two entries are held here, so the ten pushes below reach twelve, far past the old limit.
  queue->SetMaxSize(0);
  EXPECT_EQ(queue->GetMaxSize(), 0u);
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(queue->Push(i, i, 0), S_OK);
}

TEST(QueueCoreTest, ClosedQueueRefusesPushButDrains) {
  QueueHandle queue = MakeQueue();
  ASSERT_EQ(queue->Push(1, 10, 1), S_OK);
  ASSERT_EQ(queue->Push(2, 20, 2), S_OK);
  queue->Close();
  EXPECT_EQ(queue->Push(3, 30, 3), E_UNEXPECTED);
  queue->Close();  // a second Close changes nothing
  EXPECT_EQ(queue->Push(3, 30, 3), E_UNEXPECTED);
  EXPECT_EQ(Drain(*queue), (std::vector<std::uint32_t>{20, 10}));
  EXPECT_EQ(queue->Push(3, 30, 3), E_UNEXPECTED);  // never reopens
  EXPECT_TRUE(queue->IsEmpty());
}

TEST(QueueCoreTest, FullIsReportedBeforeClosed) {
  QueueHandle queue = MakeQueue();
  queue->SetMaxSize(1);
  ASSERT_EQ(queue->Push(1, 10, 0), S_OK);
  queue->Close();
  // Both refusals apply, one entry at a limit of one and a closed queue, so the status shows which
  // is tested first.
  EXPECT_EQ(queue->Push(2, 20, 0), E_QUEUE_FULL);
  // Lifting the limit still works on a closed queue and leaves closing as the sole reason to
  // refuse the same push.
  queue->SetMaxSize(0);
  EXPECT_EQ(queue->Push(2, 20, 0), E_UNEXPECTED);
}

TEST(QueueCoreTest, EmptiedQueueWorksAsNew) {
  QueueHandle queue = MakeQueue();
  ASSERT_EQ(queue->Push(1, 10, 5), S_OK);
  ASSERT_EQ(queue->Push(2, 20, 9), S_OK);
  EXPECT_EQ(Drain(*queue), (std::vector<std::uint32_t>{20, 10}));
  EXPECT_TRUE(queue->IsEmpty());
  // Links left over from the drained entries would show here: -5 enters an empty queue, then 5
  // must go ahead of it, giving 40 before 30.
  ASSERT_EQ(queue->Push(3, 30, -5), S_OK);
  ASSERT_EQ(queue->Push(4, 40, 5), S_OK);
  EXPECT_FALSE(queue->IsEmpty());
  EXPECT_EQ(Drain(*queue), (std::vector<std::uint32_t>{40, 30}));
}

}  // namespace
}  // namespace prioq::testing
