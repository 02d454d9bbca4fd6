// Owning handle for a queue made by CreateQueue, for tests.

#ifndef PRIOQ_TESTS_SUPPORT_QUEUE_HANDLE_H_
#define PRIOQ_TESTS_SUPPORT_QUEUE_HANDLE_H_

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "prioq.h"

namespace prioq::testing {

struct QueueDeleter {
  void operator()(CQueue* queue) const { EXPECT_EQ(DeleteQueue(queue), S_OK); }
};

using QueueHandle = std::unique_ptr<CQueue, QueueDeleter>;

inline QueueHandle MakeQueue() {
  CQueue* queue = nullptr;
  EXPECT_EQ(CreateQueue(&queue), S_OK);
  EXPECT_NE(queue, nullptr);
  return QueueHandle(queue);
}

// Pops every entry and returns the values in the order they came out.
inline std::vector<std::uint32_t> Drain(CQueue& queue) {
  std::vector<std::uint32_t> values;
  std::uint32_t value = 0;
  while (queue.Pop(&value) == S_OK) {
    values.push_back(value);
  }
  return values;
}

}  // namespace prioq::testing

#endif  // PRIOQ_TESTS_SUPPORT_QUEUE_HANDLE_H_
