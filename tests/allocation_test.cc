// Where the library allocates: one entry per Push beyond the entries a
// queue keeps from its removals, one free per removal beyond what it keeps,
// the indexes' tables and nodes, nothing anywhere else; what a queue holds
// beyond its entries, busy, emptied or idle; and injected allocation
// failures (malloc returning null, as at exhaustion) reported as
// E_OUTOFMEMORY with the queue unchanged and still usable.
//
// In detail: in a small queue never searched, a Push allocates one block
// when nothing is kept and none when a removed entry is; each kind of
// removal keeps its entry while the bound allows and frees one block beyond
// it (two as the queue falls below what its kept entries allow); a Push
// served from kept entries never calls the heap, and an injected failure is
// met by the first one that must; a refused Push (full, closed) allocates
// nothing; a new queue is one block of at most 512 bytes, a busy one keeps
// at most 64 entries beyond its own, 2,000 queues filled and emptied every
// way keep at most four each, and DeleteQueue frees what is queued and
// kept; with every allocation of an index table failing, first or on
// resizing, a deep queue answers as the model does; with the run index's
// nodes failing in stretches, only the pushes that needed one fail. The
// library's own malloc and free are redirected (support/counting_allocator*):
// on Linux its relocation slots in libprioq.so, which must import no
// operator new and no other allocator; on Windows the DLL's msvcrt.dll
// imports (the MSVC-ABI host does the same with the DLL's HeapAlloc).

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
  return {after.allocations - before.allocations, after.frees - before.frees,
          after.smallAllocations - before.smallAllocations, after.lastBytes};
}

void ExpectCounts(const std::function<void()>& call, std::size_t allocations, std::size_t frees) {
  const AllocationCounts counts = CountDuring(call);
  EXPECT_EQ(counts.allocations, allocations);
  EXPECT_EQ(counts.frees, frees);
}

// The rule of prioq.h's Memory section: a queue keeps up to kMostKept of
// its removed entries for its next pushes, and never more than kSpare
// beyond the number it holds.
constexpr std::uint32_t kMostKept = 64;
constexpr std::uint32_t kSpare = 4;

// How many entries a queue keeps, by that rule, and so how many blocks each
// push allocates and each removal frees.
class KeptCount {
 public:
  std::uint32_t kept() const { return kept_; }
  // A push that queued its entry: how many blocks it allocated for it.
  std::size_t pushed() {
    if (kept_ == 0) return 1;
    --kept_;
    return 0;
  }
  // A removal that left `queued` entries: how many blocks it freed.
  std::size_t removed(std::size_t queued) {
    const std::size_t allowed = std::min<std::size_t>(kMostKept, queued + kSpare);
    if (kept_ < allowed) {
      ++kept_;
      return 0;
    }
    if (kept_ > allowed) {
      --kept_;
      return 2;
    }
    return 1;
  }

 private:
  std::uint32_t kept_ = 0;
};

bool Removes(const Operation& op, const Outcome& outcome) {
  switch (op.kind) {
    case OpKind::kPop:
    case OpKind::kPopByKey:
    case OpKind::kRemoveByValue:
    case OpKind::kPopNextUnmarked:
    case OpKind::kPopByKeyIfUnmarked:
      return outcome.status == S_OK;
    default:
      return false;
  }
}

// Every operation in a small queue never searched, where no index is kept:
// pushes allocate their entry unless one is kept, removals keep theirs while
// the bound allows, nothing else allocates or frees, and DeleteQueue frees
// what is queued and what is kept.
TEST(AllocationTest, PushesAllocateOnlyWhenNothingIsKept) {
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
  // Each kind of removal keeps its entry: five kept, one queued.
  ExpectCounts([&] { ASSERT_EQ(q.Pop(&value), S_OK); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.PopByKey(1, &value), S_OK); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.RemoveByValue(2), S_OK); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.PopNextUnmarked(&value), S_OK); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.PopByKeyIfUnmarked(3, &value), S_OK); }, 0, 0);
  // Failed calls neither allocate nor free.
  ExpectCounts([&] { ASSERT_EQ(q.PopByKey(42, &value), E_QUEUE_NOT_FOUND); }, 0, 0);
  // Pushes take the kept entries before the heap.
  for (std::uint32_t i = 0; i < 5; ++i) {
    ExpectCounts([&] { ASSERT_EQ(q.Push(10 + i, 10 + i, 0), S_OK); }, 0, 0);
  }
  ExpectCounts([&] { ASSERT_EQ(q.Push(20, 20, 0), S_OK); }, 1, 0);
  q.Close();
  ExpectCounts([&] { ASSERT_EQ(q.Push(9, 9, 9), E_UNEXPECTED); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.Pop(&value), S_OK); }, 0, 0);
  ExpectCounts([&] { queue.reset(); }, 0, 8);  // six queued, one kept, the queue
}

// A queue filled far past the bound and drained: removals keep entries up
// to the most kept, then each frees its own, then, as the count falls, also
// one kept entry; emptied, the queue keeps kSpare, which the next pushes
// take before they allocate.
TEST(AllocationTest, RemovalsBeyondTheBoundFreeTheirEntries) {
  QueueHandle queue = MakeQueue();
  constexpr std::uint32_t kFill = 200;
  // Descending priorities: each push is appended, and no index is needed.
  for (std::uint32_t i = 0; i < kFill; ++i) {
    ASSERT_EQ(queue->Push(i, i, -static_cast<std::int32_t>(i)), S_OK);
  }
  KeptCount kept;
  for (std::uint32_t queued = kFill; queued-- > 0;) {
    const std::size_t frees = kept.removed(queued);
    std::uint32_t value = 0;
    ExpectCounts([&] { ASSERT_EQ(queue->Pop(&value), S_OK); }, 0, frees);
    if (queued + 1 == kFill - kMostKept) {
      EXPECT_EQ(frees, 1u) << "past the bound";
    }
    if (queued + 1 == kMostKept - kSpare) {
      EXPECT_EQ(frees, 2u) << "below the bound";
    }
  }
  EXPECT_EQ(kept.kept(), kSpare);
  for (std::uint32_t i = 0; i < kSpare; ++i) {
    ExpectCounts([&] { ASSERT_EQ(queue->Push(i, i, 0), S_OK); }, 0, 0);
  }
  ExpectCounts([&] { ASSERT_EQ(queue->Push(kSpare, kSpare, 0), S_OK); }, 1, 0);
}

// With an allocation failure armed, pushes served from kept entries succeed
// and leave it armed; the first push that must ask the heap meets it and
// fails with the queue unchanged; the queue then goes on.
TEST(AllocationTest, APushServedFromKeptEntriesNeverCallsTheHeap) {
  QueueHandle queue = MakeQueue();
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_EQ(queue->Push(i, i, 0), S_OK);
  std::uint32_t value = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(queue->Pop(&value), S_OK);  // three kept
  {
    ScopedAllocationFailure failure(1);
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_EQ(queue->Push(10 + i, 10 + i, 1), S_OK);
    EXPECT_EQ(queue->Push(13, 13, 2), E_OUTOFMEMORY);
  }
  EXPECT_EQ(queue->Push(14, 14, 0), S_OK);
  EXPECT_EQ(Drain(*queue), (std::vector<std::uint32_t>{10, 11, 12, 14}));
}

// Blocks the library holds for queues that were made, filled and emptied:
// each holds its own block and at most kSpare kept entries, whatever its
// fill and however it was emptied; DeleteQueue frees it all.
TEST(AllocationTest, EmptiedQueuesHoldAtMostTheSpare) {
  constexpr int kQueues = 2000;
  std::mt19937 rng(28);
  OperationDomain domain{50, 400, 1000, 0};
  domain.pushWeight = 20;
  domain.closeWeight = 0;
  std::vector<QueueHandle> queues;
  queues.reserve(kQueues);  // the test's own allocations count too
  const AllocationCounts before = CurrentAllocationCounts();
  for (int i = 0; i < kQueues; ++i) {
    queues.push_back(MakeQueue());
    CQueue& queue = *queues.back();
    const std::uint32_t fill = static_cast<std::uint32_t>(rng() % 300);
    for (std::uint32_t e = 0; e < fill; ++e) {
      ASSERT_EQ(queue.Push(e, e, static_cast<std::int32_t>(rng() % 100)), S_OK);
    }
    // Emptied by every kind of operation, removals by key and by value
    // among them (which give large queues their indexes).
    while (!queue.IsEmpty()) Apply(queue, RandomOperation(rng, domain));
  }
  const AllocationCounts held = CurrentAllocationCounts();
  const std::size_t blocks = (held.allocations - before.allocations) - (held.frees - before.frees);
  EXPECT_LE(blocks, static_cast<std::size_t>(kQueues) * (1 + kSpare));
  queues.clear();
  const AllocationCounts after = CurrentAllocationCounts();
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
}

// A queue that keeps entries holds at most kMostKept of them beyond those
// queued, however much more it once held, and a new queue holds nothing
// but its own block of a few hundred bytes.
TEST(AllocationTest, ABusyQueueKeepsAtMostTheBoundAndAnIdleOneNothing) {
  std::size_t queueBytes = 0;
  const AllocationCounts created = CountDuring([&] {
    CQueue* queue = nullptr;
    ASSERT_EQ(CreateQueue(&queue), S_OK);
    queueBytes = CurrentAllocationCounts().lastBytes;
    ASSERT_EQ(DeleteQueue(queue), S_OK);
  });
  EXPECT_EQ(created.allocations, 1u);
  EXPECT_LE(queueBytes, 512u);

  const AllocationCounts before = CurrentAllocationCounts();
  {
    QueueHandle queue = MakeQueue();
    constexpr std::uint32_t kFill = 5000;
    for (std::uint32_t i = 0; i < kFill; ++i) {
      ASSERT_EQ(queue->Push(i, i, -static_cast<std::int32_t>(i)), S_OK);
    }
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < kFill - 1000; ++i) ASSERT_EQ(queue->Pop(&value), S_OK);
    // Steady pairs at 1,000 entries: nothing more.
    for (std::uint32_t i = 0; i < 3000; ++i) {
      ASSERT_EQ(queue->Push(i, i, INT32_MIN), S_OK);
      ASSERT_EQ(queue->Pop(&value), S_OK);
    }
    const AllocationCounts held = CurrentAllocationCounts();
    const std::size_t blocks =
        (held.allocations - before.allocations) - (held.frees - before.frees);
    EXPECT_EQ(blocks, 1 + 1000 + kMostKept);  // the queue, its entries, what it keeps
  }
  const AllocationCounts after = CurrentAllocationCounts();
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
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
// push allocates its entry exactly when nothing is kept.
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
  KeptCount kept;
  for (const OperationDomain* domain : {&fill, &drain, &fill, &drain}) {
    while (domain == &fill ? model.entries().size() < 3000 : !model.IsEmpty()) {
      const Operation op = RandomOperation(rng, *domain);
      const Outcome expected = Apply(model, op);
      {
        ScopedLargeAllocationFailure failure(kLargeAllocationBytes, nodeBytes);
        const AllocationCounts before = CurrentAllocationCounts();
        ASSERT_EQ(Apply(*never, op), expected) << Describe(op);
        const AllocationCounts after = CurrentAllocationCounts();
        const bool pushed = op.kind == OpKind::kPush && expected.status == S_OK;
        if (Removes(op, expected)) kept.removed(model.entries().size());
        ASSERT_EQ(after.smallAllocations - before.smallAllocations, pushed ? kept.pushed() : 0u)
            << Describe(op);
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
