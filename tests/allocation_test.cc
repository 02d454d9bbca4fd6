// Where the library allocates: one entry per Push, one free per removal,
// nothing anywhere else, and injected allocation failures (malloc returning
// null, as at exhaustion) reported as E_OUTOFMEMORY with the queue unchanged
// and still usable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "prioq.h"
#include "support/counting_allocator.h"
#include "support/operation.h"
#include "support/queue_handle.h"
#include "support/queue_model.h"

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

// A deep queue keeps indexes by key and by value in tables of their own,
// allocated and resized by the searches, pushes and removals. An entry is
// well under 128 bytes and every table at least that, so failing every
// allocation that large fails exactly the tables.
constexpr std::size_t kTableBytes = 128;

// The same random operations on a queue whose tables cannot be allocated,
// on one whose tables fail to grow or shrink after they were made, and on
// the model: every status, out-value and drain order agrees, and each
// entry is still one allocation and one free.
TEST(AllocationTest, IndexTablesThatCannotBeAllocatedChangeNothing) {
  QueueHandle never = MakeQueue();  // no table is ever allocated
  QueueHandle stuck = MakeQueue();  // its first tables are never resized
  QueueModel model;
  std::mt19937 rng(11);
  OperationDomain fill{50, 400, 200, 0};
  fill.pushWeight = 2000;
  fill.closeWeight = 0;
  OperationDomain drain = fill;
  drain.pushWeight = 40;
  // By then the searches have given `stuck` tables for a small queue.
  constexpr std::size_t kStuckFrom = 500;
  bool stuckArmed = false;
  for (const OperationDomain* domain : {&fill, &drain, &fill, &drain}) {
    while (domain == &fill ? model.entries().size() < 3000 : !model.IsEmpty()) {
      const Operation op = RandomOperation(rng, *domain);
      const Outcome expected = Apply(model, op);
      {
        ScopedLargeAllocationFailure failure(kTableBytes);
        const AllocationCounts before = CurrentAllocationCounts();
        ASSERT_EQ(Apply(*never, op), expected) << Describe(op);
        const AllocationCounts after = CurrentAllocationCounts();
        const bool pushed = op.kind == OpKind::kPush && expected.status == S_OK;
        ASSERT_EQ(after.allocations - before.allocations, pushed ? 1u : 0u) << Describe(op);
      }
      stuckArmed = stuckArmed || model.entries().size() >= kStuckFrom;
      if (stuckArmed) {
        ScopedLargeAllocationFailure failure(kTableBytes);
        ASSERT_EQ(Apply(*stuck, op), expected) << Describe(op);
      } else {
        ASSERT_EQ(Apply(*stuck, op), expected) << Describe(op);
      }
    }
  }
  EXPECT_TRUE(never->IsEmpty());
  EXPECT_TRUE(stuck->IsEmpty());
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
