// The owning handle of prioq_queue.hpp, Queue: moves, one delete, a failed
// create, and every operation's typed result.

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "prioq_queue.hpp"

namespace prioq::testing {
namespace {

// Stand-ins for the two functions that count the queues they delete.
int deletedQueues = 0;
HRESULT PRIOQ_CALL CountingDelete(CQueue* queue) {
  ++deletedQueues;
  return ::DeleteQueue(queue);
}
HRESULT PRIOQ_CALL FailingCreate(CQueue**) {
  return E_OUTOFMEMORY;
}

Queue MakeCountedQueue() {
  auto [status, queue] = Queue::Create(&::CreateQueue, &CountingDelete);
  EXPECT_EQ(status, S_OK);
  EXPECT_TRUE(queue);
  return std::move(queue);
}

TEST(QueueHandleTest, IsMoveOnlyAndDeletesItsQueueOnce) {
  static_assert(!std::is_copy_constructible_v<Queue> && !std::is_copy_assignable_v<Queue>);
  static_assert(std::is_nothrow_move_constructible_v<Queue> &&
                std::is_nothrow_move_assignable_v<Queue>);
  deletedQueues = 0;
  {
    Queue first = MakeCountedQueue();
    ASSERT_EQ(first.Push(1, 10, 0), S_OK);
    Queue second = std::move(first);
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(second.Pop().value, 10u);
    Queue third = MakeCountedQueue();
    third = std::move(second);  // deletes the queue third held
    EXPECT_EQ(deletedQueues, 1);
    EXPECT_EQ(third.Delete(), S_OK);
    EXPECT_FALSE(third);
    EXPECT_EQ(third.Delete(), S_OK);  // nothing left to delete
    EXPECT_EQ(deletedQueues, 2);
    Queue fourth = MakeCountedQueue();
  }
  EXPECT_EQ(deletedQueues, 3);
}

TEST(QueueHandleTest, AFailedCreateGivesItsStatusAndAnEmptyHandle) {
  deletedQueues = 0;
  {
    auto [status, queue] = Queue::Create(&FailingCreate, &CountingDelete);
    EXPECT_EQ(status, E_OUTOFMEMORY);
    EXPECT_FALSE(queue);
    EXPECT_EQ(queue.get(), nullptr);
  }
  EXPECT_EQ(deletedQueues, 0);
}

// Every operation's result tells its failures apart and carries the value
// exactly on success.
TEST(QueueHandleTest, ResultsCarryTheStatusAndTheValue) {
  auto [created, queue] = Queue::Create(&::CreateQueue, &::DeleteQueue);
  ASSERT_EQ(created, S_OK);
  const Result empty = queue.Pop();
  EXPECT_EQ(empty.status, E_QUEUE_EMPTY);
  EXPECT_FALSE(empty.value.has_value());

  ASSERT_EQ(queue.Push(1, 10, 1), S_OK);
  ASSERT_EQ(queue.Push(2, 20, 2), S_OK);
  const Result missing = queue.PopByKey(9);
  EXPECT_EQ(missing.status, E_QUEUE_NOT_FOUND);
  EXPECT_FALSE(missing);

  auto [status, value] = queue.MarkNext();
  EXPECT_EQ(status, S_OK);
  EXPECT_EQ(value, 20u);
  EXPECT_EQ(queue.PopByKeyIfUnmarked(2).status, E_QUEUE_ITEM_MARKED);
  EXPECT_EQ(queue.PopNextUnmarked().value, 10u);
  EXPECT_EQ(queue.MarkNext().status, E_QUEUE_NOT_FOUND);  // every entry is marked
  EXPECT_EQ(queue.RemoveByValue(30), E_QUEUE_NOT_FOUND);
  EXPECT_EQ(queue.RemoveByValue(20), S_OK);
  EXPECT_EQ(queue.RemoveByValue(20), E_QUEUE_EMPTY);

  queue.SetMaxSize(1);
  EXPECT_EQ(queue.GetMaxSize(), 1u);
  ASSERT_EQ(queue.Push(3, 30, 0), S_OK);
  EXPECT_EQ(queue.Push(4, 40, 0), E_QUEUE_FULL);
  EXPECT_EQ(queue.PopByKey(3).value, 30u);
  EXPECT_TRUE(queue.IsEmpty());
  queue.Close();
  EXPECT_EQ(queue.Push(5, 50, 0), E_UNEXPECTED);
  EXPECT_EQ(queue->IsEmpty(), true);  // the raw interface stays at hand
}

}  // namespace
}  // namespace prioq::testing
