// CreateQueue and DeleteQueue: argument checks, the state of a new queue,
// independence of queues, and destruction of queues that still hold entries.

#include <gtest/gtest.h>

#include "prioq.h"
#include "support/queue_handle.h"

namespace prioq::testing {
namespace {

TEST(EntryPointsTest, NullArgumentsAreRejected) {
  EXPECT_EQ(CreateQueue(nullptr), E_INVALIDARG);
  EXPECT_EQ(DeleteQueue(nullptr), E_INVALIDARG);
}

TEST(EntryPointsTest, NewQueueIsOpenEmptyAndUnlimited) {
  QueueHandle queue = MakeQueue();
  EXPECT_TRUE(queue->IsEmpty());
  EXPECT_EQ(queue->GetMaxSize(), 0u);
  // Starts at 7, not 0, so that an empty Pop that wrote anything else to its output, even a zero,
  // would fail the check below.
  std::uint32_t value = 7;
  EXPECT_EQ(queue->Pop(&value), E_QUEUE_EMPTY);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(queue->Push(1, 2, 3), S_OK);
}

TEST(EntryPointsTest, QueuesAreIndependent) {
  QueueHandle first = MakeQueue();
  QueueHandle second = MakeQueue();
  ASSERT_NE(first.get(), second.get());
  EXPECT_EQ(first->Push(1, 10, 0), S_OK);
  // Limit and close come after the push, so 10 is already queued; each change to the first queue
  // is then looked for in the second.
  first->SetMaxSize(5);
  first->Close();

  EXPECT_TRUE(second->IsEmpty());
  EXPECT_EQ(second->GetMaxSize(), 0u);
  EXPECT_EQ(second->Push(2, 20, 0), S_OK);
  EXPECT_EQ(Drain(*second), std::vector<std::uint32_t>{20});
  // Closing does not discard what was queued: 10 still drains.
  EXPECT_EQ(Drain(*first), std::vector<std::uint32_t>{10});
}

TEST(EntryPointsTest, DeletesQueuesInEveryState) {
  struct Case {
    const char* name;
    bool close;
    bool mark;
  };
  for (const Case& c : {Case{"open", false, false}, Case{"closed", true, false},
                        Case{"with marked entries", false, true}}) {
    SCOPED_TRACE(c.name);
    // A raw pointer, because the test calls DeleteQueue itself to check its status.
    CQueue* queue = nullptr;
    ASSERT_EQ(CreateQueue(&queue), S_OK);
    // i % 7 spreads the entries over priorities 0 to 6: 15 each at 0 and 1, 14 at each of the
    // others.
    for (std::uint32_t i = 0; i < 100; ++i) {
      ASSERT_EQ(queue->Push(i, i, static_cast<std::int32_t>(i % 7)), S_OK);
    }
    std::uint32_t value = 0;
    if (c.mark) {
      ASSERT_EQ(queue->MarkNext(&value), S_OK);
      ASSERT_EQ(queue->MarkNext(&value), S_OK);
    }
    // Must follow the pushes, which a closed queue would refuse.
    if (c.close) queue->Close();
    // The sanitizer and valgrind runs prove every entry is freed.
    EXPECT_EQ(DeleteQueue(queue), S_OK);
  }
}

}  // namespace
}  // namespace prioq::testing
