// The self-check of builds with invariant checks: a queue whose list breaks
// an invariant stops at the next operation, whichever it is, and names the
// invariant, so that a check whose verdict went unheeded fails here.

#include <gtest/gtest.h>

#include <functional>

#include "platform/allocate.h"
#include "platform/thread_annotations.h"
#include "queue/queue_impl.h"

namespace prioq {

// Reaches the list of a queue (a friend of CQueueImpl). Only the test's
// own thread touches the queue.
struct QueueImplProbe {
  static QueueList& entries(CQueueImpl& queue) PRIOQ_NO_THREAD_SAFETY_ANALYSIS {
    return queue.entries;
  }
};

namespace {

// A queue of three entries whose middle one has been given a priority
// below the tail's: broken still after any operation below, which remove
// the head or search for a key or value no entry has.
CQueueImpl* BrokenQueue() {
  CQueueImpl* queue = platform::NewOrNull<CQueueImpl>();
  if (queue == nullptr) return nullptr;
  for (std::int32_t priority : {5, 5, 3}) {
    const std::uint32_t word = static_cast<std::uint32_t>(priority);
    if (queue->Push(word, word, priority) != S_OK) return nullptr;
  }
  const QueueList& entries = QueueImplProbe::entries(*queue);
  const_cast<QueueItem&>(entries.at(entries.at(entries.head()).next)).priority = 1;
  return queue;
}

TEST(QueueInvariantsDeathTest, EveryOperationStopsABrokenQueueNamingTheInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::uint32_t value = 0;
  const std::function<void(CQueueImpl&)> kOperations[] = {
      [](CQueueImpl& q) { q.Push(9, 9, 0); },
      [&value](CQueueImpl& q) { q.Pop(&value); },
      [&value](CQueueImpl& q) { q.PopByKey(7, &value); },
      [](CQueueImpl& q) { q.SetMaxSize(10); },
      [](CQueueImpl& q) { q.GetMaxSize(); },
      [](CQueueImpl& q) { q.IsEmpty(); },
      [](CQueueImpl& q) { q.RemoveByValue(7); },
      [&value](CQueueImpl& q) { q.MarkNext(&value); },
      [&value](CQueueImpl& q) { q.PopNextUnmarked(&value); },
      [&value](CQueueImpl& q) { q.PopByKeyIfUnmarked(7, &value); },
      [](CQueueImpl& q) { q.Close(); },
  };
  for (const auto& operation : kOperations) {
    EXPECT_DEATH(
        {
          CQueueImpl* queue = BrokenQueue();
          if (queue != nullptr) operation(*queue);
        },
        "queue invariant broken: priorities rise toward the tail");
  }
}

}  // namespace
}  // namespace prioq
