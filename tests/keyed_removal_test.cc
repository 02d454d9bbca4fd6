// Removal by key and by value, and two-phase consumption through marks:
// the first match in queue order, marked entries skipped by the unmarked
// operations only, removal anywhere keeping later pushes in order, and all
// of it after Close.

#include <gtest/gtest.h>

#include <vector>

#include "prioq.h"
#include "support/operation.h"
#include "support/queue_handle.h"

namespace prioq::testing {
namespace {

constexpr std::uint32_t kUntouched = Outcome::kUntouched;

// A queue holding (key, value, priority): (1,10,5) (2,20,4) (1,11,4) (3,30,1),
// in that queue order.
class KeyedQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(queue_->Push(2, 20, 4), S_OK);
    ASSERT_EQ(queue_->Push(3, 30, 1), S_OK);
    ASSERT_EQ(queue_->Push(1, 10, 5), S_OK);
    ASSERT_EQ(queue_->Push(1, 11, 4), S_OK);
  }
  std::vector<std::uint32_t> Remaining() { return Drain(*queue_); }

  QueueHandle queue_ = MakeQueue();
};

TEST_F(KeyedQueueTest, MissingKeyOrValueChangesNothing) {
  std::uint32_t value = kUntouched;
  EXPECT_EQ(queue_->PopByKey(9, &value), E_QUEUE_NOT_FOUND);
  EXPECT_EQ(queue_->PopByKeyIfUnmarked(9, &value), E_QUEUE_NOT_FOUND);
  EXPECT_EQ(queue_->RemoveByValue(99), E_QUEUE_NOT_FOUND);
  EXPECT_EQ(value, kUntouched);
  EXPECT_EQ(Remaining(), (std::vector<std::uint32_t>{10, 20, 11, 30}));
}

TEST_F(KeyedQueueTest, PopByKeyTakesTheFirstMatchInQueueOrder) {
  std::uint32_t value = 0;
  EXPECT_EQ(queue_->PopByKey(1, &value), S_OK);
  EXPECT_EQ(value, 10u);  // the priority-5 entry, ahead of the priority-4 one
  EXPECT_EQ(queue_->PopByKey(1, &value), S_OK);
  EXPECT_EQ(value, 11u);
  EXPECT_EQ(queue_->PopByKey(1, &value), E_QUEUE_NOT_FOUND);
  EXPECT_EQ(Remaining(), (std::vector<std::uint32_t>{20, 30}));
}

TEST(KeyedRemovalTest, SameKeyAndPriorityTakesTheEarlierPush) {
  QueueHandle queue = MakeQueue();
  ASSERT_EQ(queue->Push(7, 1, 0), S_OK);
  ASSERT_EQ(queue->Push(7, 2, 0), S_OK);
  ASSERT_EQ(queue->Push(7, 3, 0), S_OK);
  std::uint32_t value = 0;
  EXPECT_EQ(queue->PopByKey(7, &value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(queue->PopByKeyIfUnmarked(7, &value), S_OK);
  EXPECT_EQ(value, 2u);
}

TEST(KeyedRemovalTest, RemoveByValueTakesOnlyTheFirstEntryWithTheValue) {
  QueueHandle queue = MakeQueue();
  ASSERT_EQ(queue->Push(1, 5, 1), S_OK);
  ASSERT_EQ(queue->Push(2, 5, 3), S_OK);
  ASSERT_EQ(queue->Push(3, 5, 2), S_OK);
  EXPECT_EQ(queue->RemoveByValue(5), S_OK);
  std::uint32_t value = 0;
  EXPECT_EQ(queue->PopByKey(2, &value), E_QUEUE_NOT_FOUND);  // key 2 stood first
  EXPECT_EQ(queue->PopByKey(3, &value), S_OK);
  EXPECT_EQ(queue->PopByKey(1, &value), S_OK);
  EXPECT_TRUE(queue->IsEmpty());
}

TEST(MarkingTest, MarkNextHandsOutEachEntryOnceAndKeepsThem) {
  QueueHandle queue = MakeQueue();
  ASSERT_EQ(queue->Push(1, 10, 2), S_OK);
  ASSERT_EQ(queue->Push(2, 20, 1), S_OK);
  std::uint32_t value = 0;
  EXPECT_EQ(queue->MarkNext(&value), S_OK);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(queue->MarkNext(&value), S_OK);
  EXPECT_EQ(value, 20u);
  value = kUntouched;
  EXPECT_EQ(queue->MarkNext(&value), E_QUEUE_NOT_FOUND);
  EXPECT_EQ(queue->PopNextUnmarked(&value), E_QUEUE_NOT_FOUND);
  EXPECT_EQ(value, kUntouched);
  EXPECT_FALSE(queue->IsEmpty());
  // Marked entries keep their place and still leave through Pop.
  EXPECT_EQ(Drain(*queue), (std::vector<std::uint32_t>{10, 20}));
}

TEST_F(KeyedQueueTest, MarkedEntriesAreSkippedByUnmarkedOperationsOnly) {
  std::uint32_t value = 0;
  ASSERT_EQ(queue_->MarkNext(&value), S_OK);
  ASSERT_EQ(value, 10u);  // marks (1,10), the head
  EXPECT_EQ(queue_->PopNextUnmarked(&value), S_OK);
  EXPECT_EQ(value, 20u);

  // Key 1's first entry is marked: refused, although (1,11) is unmarked.
  value = kUntouched;
  EXPECT_EQ(queue_->PopByKeyIfUnmarked(1, &value), E_QUEUE_ITEM_MARKED);
  EXPECT_EQ(value, kUntouched);
  // PopByKey ignores marks.
  EXPECT_EQ(queue_->PopByKey(1, &value), S_OK);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(queue_->PopByKeyIfUnmarked(1, &value), S_OK);
  EXPECT_EQ(value, 11u);
  EXPECT_EQ(Remaining(), std::vector<std::uint32_t>{30});
}

TEST_F(KeyedQueueTest, PopAndRemoveByValueTakeMarkedEntries) {
  std::uint32_t value = 0;
  ASSERT_EQ(queue_->MarkNext(&value), S_OK);  // (1,10)
  ASSERT_EQ(queue_->MarkNext(&value), S_OK);  // (2,20)
  EXPECT_EQ(queue_->RemoveByValue(20), S_OK);
  EXPECT_EQ(queue_->Pop(&value), S_OK);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(queue_->MarkNext(&value), S_OK);
  EXPECT_EQ(value, 11u);
  EXPECT_EQ(Remaining(), (std::vector<std::uint32_t>{11, 30}));
}

TEST_F(KeyedQueueTest, RemovalAtAnyPositionKeepsLaterPushesInOrder) {
  // Tail, middle, head, then the only entry; after each, pushes at both ends
  // and the pop order prove both directions of the chain are intact.
  EXPECT_EQ(queue_->RemoveByValue(30), S_OK);  // tail
  ASSERT_EQ(queue_->Push(4, 40, 0), S_OK);     // appended behind the new tail
  EXPECT_EQ(queue_->RemoveByValue(20), S_OK);  // middle
  std::uint32_t value = 0;
  EXPECT_EQ(queue_->PopByKey(1, &value), S_OK);  // head
  EXPECT_EQ(value, 10u);
  ASSERT_EQ(queue_->Push(5, 50, 4), S_OK);  // after (1,11): equal priority
  EXPECT_EQ(Remaining(), (std::vector<std::uint32_t>{11, 50, 40}));

  ASSERT_EQ(queue_->Push(6, 60, 0), S_OK);
  EXPECT_EQ(queue_->PopNextUnmarked(&value), S_OK);  // the only entry
  EXPECT_TRUE(queue_->IsEmpty());
  ASSERT_EQ(queue_->Push(7, 70, 1), S_OK);
  ASSERT_EQ(queue_->Push(8, 80, 2), S_OK);
  ASSERT_EQ(queue_->Push(9, 90, 0), S_OK);
  EXPECT_EQ(Remaining(), (std::vector<std::uint32_t>{80, 70, 90}));
}

TEST_F(KeyedQueueTest, RemovalAndMarkingWorkAfterClose) {
  queue_->Close();
  std::uint32_t value = 0;
  EXPECT_EQ(queue_->MarkNext(&value), S_OK);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(queue_->PopByKeyIfUnmarked(2, &value), S_OK);
  EXPECT_EQ(value, 20u);
  EXPECT_EQ(queue_->PopNextUnmarked(&value), S_OK);
  EXPECT_EQ(value, 11u);
  EXPECT_EQ(queue_->RemoveByValue(30), S_OK);
  EXPECT_EQ(queue_->PopByKey(1, &value), S_OK);
  EXPECT_EQ(value, 10u);
  EXPECT_TRUE(queue_->IsEmpty());
  EXPECT_EQ(queue_->Push(1, 1, 1), E_UNEXPECTED);
}

}  // namespace
}  // namespace prioq::testing
