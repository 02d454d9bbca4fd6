// Where the library allocates: one entry per Push, one free per removal,
// the indexes' tables and nodes, nothing anywhere else, and injected
// allocation failures (malloc returning null, as at exhaustion) reported as
// E_OUTOFMEMORY with the queue unchanged and still usable.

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
// allocated and resized by the searches, pushes and removals, and a run
// index of nodes of its own, allocated by pushes. An entry is well under
// kLargeAllocationBytes and every table and node at least that; the nodes
// all have one size, which a push that needs the first one shows.
std::size_t RunIndexNodeBytes() {
  QueueHandle queue = MakeQueue();
  for (std::uint32_t i = 0; i < 200; ++i) EXPECT_EQ(queue->Push(i, i, 0), S_OK);
  EXPECT_EQ(queue->Push(200, 200, 2), S_OK);
  const AllocationCounts before = CurrentAllocationCounts();
  EXPECT_EQ(queue->Push(201, 201, 1), S_OK);  // between two runs: through the index
  const AllocationCounts after = CurrentAllocationCounts();
  EXPECT_GT(after.allocations - before.allocations, 1u);
  EXPECT_GE(after.lastBytes, kLargeAllocationBytes);
  return after.lastBytes;
}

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
  const std::size_t nodeBytes = RunIndexNodeBytes();
  for (const OperationDomain* domain : {&fill, &drain, &fill, &drain}) {
    while (domain == &fill ? model.entries().size() < 3000 : !model.IsEmpty()) {
      const Operation op = RandomOperation(rng, *domain);
      const Outcome expected = Apply(model, op);
      {
        ScopedLargeAllocationFailure failure(kLargeAllocationBytes, nodeBytes);
        const AllocationCounts before = CurrentAllocationCounts();
        ASSERT_EQ(Apply(*never, op), expected) << Describe(op);
        const AllocationCounts after = CurrentAllocationCounts();
        const bool push = op.kind == OpKind::kPush;
        ASSERT_EQ(after.smallAllocations - before.smallAllocations, push ? 1u : 0u) << Describe(op);
      }
      stuckArmed = stuckArmed || model.entries().size() >= kStuckFrom;
      if (stuckArmed) {
        ScopedLargeAllocationFailure failure(kLargeAllocationBytes, nodeBytes);
        ASSERT_EQ(Apply(*stuck, op), expected) << Describe(op);
      } else {
        ASSERT_EQ(Apply(*stuck, op), expected) << Describe(op);
      }
    }
  }
  EXPECT_TRUE(never->IsEmpty());
  EXPECT_TRUE(stuck->IsEmpty());
}

// A push that lands inside a deep queue may need a node of the run index;
// when none can be allocated it fails as a push whose entry could not be,
// with the queue unchanged, and the queue goes on as the model does.
TEST(AllocationTest, RunIndexNodesThatCannotBeAllocatedFailOnlyThatPush) {
  const std::size_t nodeBytes = RunIndexNodeBytes();
  QueueHandle queue = MakeQueue();
  QueueModel model;
  std::mt19937 rng(5);
  OperationDomain domain{50, 400, 100000, 0};
  domain.pushWeight = 3000;
  domain.closeWeight = 0;
  std::size_t refused = 0;
  for (int step = 0; step < 6000; ++step) {
    const Operation op = RandomOperation(rng, domain);
    Outcome outcome;
    {
      // Every other stretch of operations finds no memory for nodes.
      ScopedLargeAllocationFailure failure((step / 50) % 2 == 0 ? nodeBytes : 0);
      outcome = Apply(*queue, op);
    }
    if (op.kind == OpKind::kPush && outcome.status == E_OUTOFMEMORY) {
      ++refused;
      continue;  // the model never saw it
    }
    ASSERT_EQ(outcome, Apply(model, op)) << Describe(op) << " at step " << step;
  }
  EXPECT_GT(refused, 0u);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t value = 0; model.Pop(&value) == S_OK;) expected.push_back(value);
  EXPECT_EQ(Drain(*queue), expected);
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
