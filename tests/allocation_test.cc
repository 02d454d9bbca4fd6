// Where the library allocates: one entry per Push, one free per removal,
// nothing anywhere else, and injected allocation failures (malloc returning
// null, as at exhaustion) reported as E_OUTOFMEMORY with the queue unchanged
// and still usable.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "prioq.h"
#include "support/counting_allocator.h"
#include "support/queue_handle.h"

namespace prioq::testing {
namespace {

// Allocations and frees made while `call` runs on this thread.
AllocationCounts CountDuring(const std::function<void()>& call) {
  const AllocationCounts before = CurrentAllocationCounts();
  call();
  const AllocationCounts after = CurrentAllocationCounts();
  return {after.allocations - before.allocations, after.frees - before.frees};
}

void ExpectCounts(const std::function<void()>& call, std::size_t allocations, std::size_t frees) {
  const AllocationCounts counts = CountDuring(call);
  EXPECT_EQ(counts.allocations, allocations);
  EXPECT_EQ(counts.frees, frees);
}

TEST(AllocationTest, EachEntryIsOneAllocationAndOneFree) {
  QueueHandle queue = MakeQueue();
  CQueue& q = *queue;
  for (std::uint32_t i = 0; i < 6; ++i) {
    ExpectCounts([&] { ASSERT_EQ(q.Push(i, i, static_cast<std::int32_t>(i)), S_OK); }, 1, 0);
  }
  std::uint32_t value = 0;
  ExpectCounts([&] { ASSERT_EQ(q.MarkNext(&value), S_OK); }, 0, 0);
  ExpectCounts([&] { q.SetMaxSize(100); }, 0, 0);
  ExpectCounts([&] { EXPECT_EQ(q.GetMaxSize(), 100u); }, 0, 0);
  ExpectCounts([&] { EXPECT_FALSE(q.IsEmpty()); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.Pop(&value), S_OK); }, 0, 1);
  ExpectCounts([&] { ASSERT_EQ(q.PopByKey(1, &value), S_OK); }, 0, 1);
  ExpectCounts([&] { ASSERT_EQ(q.RemoveByValue(2), S_OK); }, 0, 1);
  ExpectCounts([&] { ASSERT_EQ(q.PopNextUnmarked(&value), S_OK); }, 0, 1);
  ExpectCounts([&] { ASSERT_EQ(q.PopByKeyIfUnmarked(3, &value), S_OK); }, 0, 1);
  // Failed calls neither allocate nor free.
  ExpectCounts([&] { ASSERT_EQ(q.PopByKey(42, &value), E_QUEUE_NOT_FOUND); }, 0, 0);
  q.Close();
  ExpectCounts([&] { ASSERT_EQ(q.Push(9, 9, 9), E_UNEXPECTED); }, 0, 0);
  ExpectCounts([&] { queue.reset(); }, 0, 2);  // one entry left, then the queue
}

TEST(AllocationTest, CreateQueueIsOneAllocation) {
  CQueue* queue = nullptr;
  ExpectCounts([&] { ASSERT_EQ(CreateQueue(&queue), S_OK); }, 1, 0);
  ExpectCounts([&] { ASSERT_EQ(DeleteQueue(queue), S_OK); }, 0, 1);
}

TEST(AllocationTest, FailedCreateQueueLeavesThePointerAlone) {
  CQueue* const sentinel = reinterpret_cast<CQueue*>(0x1234);
  CQueue* queue = sentinel;
  {
    ScopedAllocationFailure failure(1);
    EXPECT_EQ(CreateQueue(&queue), E_OUTOFMEMORY);
  }
  EXPECT_EQ(queue, sentinel);
}

TEST(AllocationTest, FailedPushChangesNothingAndReleasesTheLock) {
  QueueHandle queue = MakeQueue();
  ASSERT_EQ(queue->Push(1, 10, 1), S_OK);
  ASSERT_EQ(queue->Push(2, 20, 3), S_OK);
  {
    ScopedAllocationFailure failure(1);
    EXPECT_EQ(queue->Push(3, 30, 2), E_OUTOFMEMORY);
  }
  // The lock was released: these calls would hang otherwise.
  EXPECT_EQ(queue->Push(4, 40, 2), S_OK);
  EXPECT_EQ(Drain(*queue), (std::vector<std::uint32_t>{20, 40, 10}));
  EXPECT_TRUE(queue->IsEmpty());
}

TEST(AllocationTest, LimitAndCloseAreTestedBeforeAllocating) {
  QueueHandle queue = MakeQueue();
  QueueHandle open = MakeQueue();
  queue->SetMaxSize(1);
  ASSERT_EQ(queue->Push(1, 10, 0), S_OK);
  ScopedAllocationFailure failure(1);
  EXPECT_EQ(queue->Push(2, 20, 0), E_QUEUE_FULL);
  queue->SetMaxSize(0);
  queue->Close();
  EXPECT_EQ(queue->Push(2, 20, 0), E_UNEXPECTED);
  // Neither refusal reached the allocator: the armed failure is still there.
  EXPECT_EQ(open->Push(3, 30, 0), E_OUTOFMEMORY);
  EXPECT_TRUE(open->IsEmpty());
}

#if !defined(_WIN32)
// At exhaustion a thrown exception can itself kill the host, so the library
// allocates only through malloc, which reports failure as null, and never
// through operator new or another allocator the counts above would miss.
TEST(AllocationTest, TheLibraryAllocatesOnlyWithMallocAndFree) {
  const std::vector<std::string> imports = LibraryImports();
  auto imported = [&imports](const std::string& name) {
    return std::find(imports.begin(), imports.end(), name) != imports.end();
  };
  EXPECT_TRUE(imported("malloc"));
  EXPECT_TRUE(imported("free"));
  const char* const otherAllocators[] = {"calloc",         "realloc",  "reallocarray",
                                         "aligned_alloc",  "memalign", "valloc",
                                         "posix_memalign", "strdup",   "strndup"};
  for (const char* name : otherAllocators) EXPECT_FALSE(imported(name)) << name;
  for (const std::string& name : imports) {
    // Every form of operator new and new[]: _Znw..., _Zna...
    EXPECT_NE(name.rfind("_Znw", 0), 0u) << name;
    EXPECT_NE(name.rfind("_Zna", 0), 0u) << name;
  }
}
#endif

}  // namespace
}  // namespace prioq::testing
