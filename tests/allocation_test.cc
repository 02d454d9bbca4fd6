// Where the library allocates: the storage of a queue's entries, grown by
// whole blocks only when a push finds no free slot, and the indexes' tables
// and nodes, nothing anywhere else, never an allocation per entry; what a
// queue holds beyond its entries, busy, shrunk, emptied or idle; and
// injected allocation failures (malloc returning null, as at exhaustion)
// reported as E_OUTOFMEMORY with the queue unchanged and still usable.
//
// In detail: a small queue never searched allocates its storage at its
// first Push and nothing more, whatever its operations; a queue filled by
// pushes grows exactly when every slot is used, never by an entry's size; a
// steady queue of any size never asks the heap for anything; queues filled
// and emptied every way hold about a kilobyte more than new ones, and one
// shrunk from a hundred blocks' worth (eight in a checked build) to one block's (in order or at
// random) about twice its entries' storage and its indexes, and three
// long-lived entries no more than an emptied queue, and DeleteQueue frees
// everything; a Push whose storage cannot grow (a new queue, the first
// block's doubling, a whole block with its larger table) changes nothing
// and releases the lock; a refused Push (full, closed) allocates nothing;
// with every allocation of an index table failing, first or on resizing, a
// deep queue answers as the model does; with every allocation failing in
// stretches, only the pushes that needed one fail, and so does the push
// whose long walk to widen the run index runs out of nodes partway. The
// library's own malloc and free are redirected
// (support/counting_allocator*): on Linux its relocation slots in
// libprioq.so, which must import no operator new and no other allocator;
// on Windows the DLL's msvcrt.dll imports (the MSVC-ABI host does the same
// with the DLL's HeapAlloc).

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
  return {after.allocations - before.allocations,           after.frees - before.frees,
          after.smallAllocations - before.smallAllocations, after.lastBytes,
          after.bytesAllocated - before.bytesAllocated,     after.bytesFreed - before.bytesFreed};
}

void ExpectCounts(const std::function<void()>& call, std::size_t allocations, std::size_t frees) {
  const AllocationCounts counts = CountDuring(call);
  EXPECT_EQ(counts.allocations, allocations);
  EXPECT_EQ(counts.frees, frees);
}

// The heap bytes the library holds on this thread beyond what it held at
// `since`.
std::size_t HeldSince(const AllocationCounts& since) {
  const AllocationCounts now = CurrentAllocationCounts();
  return (now.bytesAllocated - since.bytesAllocated) - (now.bytesFreed - since.bytesFreed);
}

// The rules of prioq.h's Memory section: a queue's entries live in blocks
// of its own, the first for 32 entries, doubled up to 1,024, then whole
// blocks of 1,024; an emptied queue keeps a first block of 32 (1 KB) and a
// table of a few hundred bytes.
// Builds for tests with small thresholds use blocks of 4 and 16 entries.
#if defined(PRIOQ_SMALL_THRESHOLDS)
constexpr std::uint32_t kFirstBlock = 4;
constexpr std::uint32_t kWholeBlock = 16;
#else
constexpr std::uint32_t kFirstBlock = 32;
constexpr std::uint32_t kWholeBlock = 1024;
#endif
constexpr std::size_t kEmptiedBytes = kFirstBlock * 32 + 640;

// The counts at which a push finds no free slot in a queue filled by
// pushes alone, and the storage grows.
bool GrowsAt(std::uint32_t count) {
  if (count < kWholeBlock)
    return count == 0 || (count >= kFirstBlock && (count & (count - 1)) == 0);
  return count % kWholeBlock == 0;
}

// Every operation in a small queue never searched: only pushes that find
// no free slot allocate, removals free nothing while the storage is not
// sparse, and DeleteQueue frees everything.
TEST(AllocationTest, OnlyAPushThatFindsNoFreeSlotAllocates) {
  static_assert(kFirstBlock >= 4, "four entries fit in the first block");
  QueueHandle queue = MakeQueue();
  CQueue& q = *queue;
  // The first push makes the storage: its table and its first block.
  ExpectCounts([&] { ASSERT_EQ(q.Push(0, 0, 0), S_OK); }, 2, 0);
  for (std::uint32_t i = 1; i < 4; ++i) {
    ExpectCounts([&] { ASSERT_EQ(q.Push(i, i, static_cast<std::int32_t>(i)), S_OK); }, 0, 0);
  }
  std::uint32_t value = 0;
  ExpectCounts([&] { ASSERT_EQ(q.MarkNext(&value), S_OK); }, 0, 0);
  ExpectCounts([&] { q.SetMaxSize(100); }, 0, 0);
  ExpectCounts([&] { EXPECT_EQ(q.GetMaxSize(), 100u); }, 0, 0);
  ExpectCounts([&] { EXPECT_FALSE(q.IsEmpty()); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.PopByKey(42, &value), E_QUEUE_NOT_FOUND); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.Pop(&value), S_OK); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.PopByKey(1, &value), S_OK); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.RemoveByValue(2), S_OK); }, 0, 0);
  ExpectCounts([&] { ASSERT_EQ(q.PopNextUnmarked(&value), S_OK); }, 0, 0);  // emptied
  for (std::uint32_t i = 0; i < 3; ++i) {
    ExpectCounts([&] { ASSERT_EQ(q.Push(10 + i, 10 + i, 0), S_OK); }, 0, 0);
  }
  ExpectCounts([&] { ASSERT_EQ(q.PopByKeyIfUnmarked(11, &value), S_OK); }, 0, 0);
  q.Close();
  ExpectCounts([&] { ASSERT_EQ(q.Push(9, 9, 9), E_UNEXPECTED); }, 0, 0);
  ExpectCounts([&] { queue.reset(); }, 0, 3);  // the block, the table, the queue
}

// A queue filled by pushes alone grows its storage exactly when a push
// finds every slot used, by one block (and, now and then, a larger table),
// never an allocation of an entry's size.
TEST(AllocationTest, TheStorageGrowsOnlyWhenEverySlotIsUsed) {
  QueueHandle queue = MakeQueue();
  for (std::uint32_t i = 0; i < 5000; ++i) {
    const AllocationCounts counts = CountDuring([&] { ASSERT_EQ(queue->Push(i, i, 0), S_OK); });
    if (!GrowsAt(i)) {
      ASSERT_EQ(counts.allocations, 0u) << "push " << i;
    } else {
      ASSERT_GE(counts.allocations, 1u) << "push " << i;
      ASSERT_LE(counts.allocations, 2u) << "push " << i;
    }
    ASSERT_EQ(counts.smallAllocations, 0u) << "push " << i;
  }
}

// A steady queue, whatever its size, frees and takes back one slot at a
// time and never asks the heap for anything.
TEST(AllocationTest, ASteadyQueueNeitherAllocatesNorFrees) {
  for (const std::uint32_t size : {1u, 30u, 1000u, 5000u}) {
    SCOPED_TRACE(size);
    QueueHandle queue = MakeQueue();
    for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(queue->Push(i, i, 0), S_OK);
    ExpectCounts(
        [&] {
          std::uint32_t value = 0;
          for (std::uint32_t i = 0; i < 3000; ++i) {
            ASSERT_EQ(queue->Push(i, i, INT32_MIN), S_OK);
            ASSERT_EQ(queue->Pop(&value), S_OK);
          }
        },
        0, 0);
  }
}

// Queues made, filled and emptied by every kind of operation, removals by
// key and by value among them (which give large queues their indexes):
// each holds at most about a kilobyte more than a new one, however full it
// was; DeleteQueue frees it all.
TEST(AllocationTest, EmptiedQueuesHoldAboutAKilobyte) {
  constexpr int kQueues = 200;
  std::mt19937 rng(28);
  OperationDomain domain{50, 400, 1000, 0};
  domain.pushWeight = 20;
  domain.closeWeight = 0;
  std::vector<QueueHandle> queues;
  queues.reserve(kQueues);  // the test's own allocations count too
  const AllocationCounts before = CurrentAllocationCounts();
  for (int i = 0; i < kQueues; ++i) queues.push_back(MakeQueue());
  const std::size_t newQueues = HeldSince(before);
  for (QueueHandle& queue : queues) {
    const std::uint32_t fill = static_cast<std::uint32_t>(rng() % 1200);
    for (std::uint32_t e = 0; e < fill; ++e) {
      ASSERT_EQ(queue->Push(e, e, static_cast<std::int32_t>(rng() % 100)), S_OK);
    }
    while (!queue->IsEmpty()) Apply(*queue, RandomOperation(rng, domain));
  }
  EXPECT_LE(HeldSince(before) - newQueues, kQueues * kEmptiedBytes);
  queues.clear();
  EXPECT_EQ(HeldSince(before), 0u);
}

// Removals give back what they leave behind: a queue shrunk from a hundred
// blocks' worth of entries to one block's, in order or at random, holds at
// most about twice the storage its entries need and its indexes; three
// long-lived entries keep no more than an emptied queue.
TEST(AllocationTest, ShrinkingGivesStorageBack) {
#if defined(PRIOQ_CHECK_INVARIANTS)
  // Every operation walks the whole queue there: fewer blocks suffice.
  constexpr std::uint32_t kFill = 8 * kWholeBlock;
#else
  constexpr std::uint32_t kFill = 100 * kWholeBlock;
#endif
  constexpr std::uint32_t kLeft = kWholeBlock;
  for (const bool random : {false, true}) {
    SCOPED_TRACE(random ? "removed at random" : "popped in order");
    std::mt19937 rng(9);
    const AllocationCounts before = CurrentAllocationCounts();
    QueueHandle queue = MakeQueue();
    const std::size_t newQueue = HeldSince(before);
    for (std::uint32_t i = 0; i < kFill; ++i) {
      ASSERT_EQ(queue->Push(i, i, static_cast<std::int32_t>(rng() % (kFill / 2))), S_OK);
    }
    const std::size_t full = HeldSince(before);
    std::vector<std::uint32_t> values(kFill);
    for (std::uint32_t i = 0; i < kFill; ++i) values[i] = i;
    std::shuffle(values.begin(), values.end(), rng);
    std::uint32_t removed = 0;
    auto removeOne = [&] {
      std::uint32_t value = 0;
      if (random) {
        ASSERT_EQ(queue->RemoveByValue(values[removed]), S_OK);
      } else {
        ASSERT_EQ(queue->Pop(&value), S_OK);
      }
      ++removed;
    };
    while (removed < kFill - kLeft) removeOne();
    // Entries of 32 bytes, twice over, two blocks, and the indexes: the run
    // index's nodes (some 16 bytes a run at most) and the word tables.
    const std::size_t bound = newQueue + 2 * kLeft * 32 + 2 * 32 * kWholeBlock + kLeft * 24 + 8192;
    EXPECT_LE(HeldSince(before), bound) << "full: " << full;
    while (removed < kFill - 3) removeOne();
    EXPECT_LE(HeldSince(before), newQueue + kEmptiedBytes);
    queue.reset();
    EXPECT_EQ(HeldSince(before), 0u);
  }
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

// A push whose storage cannot grow, in a new queue, at the first block's
// doubling and at a whole block with its larger table, answers
// E_OUTOFMEMORY and changes nothing, and the lock is released: the calls
// after it would hang otherwise.
TEST(AllocationTest, FailedPushChangesNothingAndReleasesTheLock) {
  for (const std::uint32_t fill : {0u, kFirstBlock, kWholeBlock, 2 * kWholeBlock}) {
    SCOPED_TRACE(fill);
    QueueHandle queue = MakeQueue();
    for (std::uint32_t i = 0; i < fill; ++i) ASSERT_EQ(queue->Push(i, 1000 + i, 1), S_OK);
    const AllocationCounts before = CurrentAllocationCounts();
    {
      ScopedAllocationFailure failure(1);
      EXPECT_EQ(queue->Push(3, 30, 2), E_OUTOFMEMORY);
    }
    EXPECT_EQ(HeldSince(before), 0u);
    EXPECT_EQ(queue->Push(4, 40, 2), S_OK);
    std::vector<std::uint32_t> expected{40};
    for (std::uint32_t i = 0; i < fill; ++i) expected.push_back(1000 + i);
    EXPECT_EQ(Drain(*queue), expected);
    EXPECT_TRUE(queue->IsEmpty());
  }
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

// The sizes of the blocks a queue's storage and its run index take, learnt
// from a queue filled and emptied at random priorities with no search, so
// that a test can make every other allocation fail: those are the tables of
// the indexes by key and by value.
std::vector<std::size_t> StorageAndNodeSizes() {
  ScopedAllocationLog log;
  {
    QueueHandle queue = MakeQueue();
    std::mt19937 rng(2);
    for (std::uint32_t i = 0; i < 6000; ++i) {
      EXPECT_EQ(queue->Push(i, i, static_cast<std::int32_t>(rng() % 2000)), S_OK);
    }
    Drain(*queue);
  }
  std::vector<std::size_t> sizes = log.sizes();
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

bool IsWordTableSize(const std::vector<std::size_t>& spared, std::size_t bytes) {
  return !std::binary_search(spared.begin(), spared.end(), bytes);
}

// The same random operations on a queue whose tables cannot be allocated,
// on one whose tables fail to grow or shrink after they were made, on one
// where every other allocation of a table fails, and on the model: every status,
// out-value and drain order agrees, and no allocation is ever an entry's.
TEST(AllocationTest, IndexTablesThatCannotBeAllocatedChangeNothing) {
  QueueHandle never = MakeQueue();   // no table is ever allocated
  QueueHandle stuck = MakeQueue();   // its first tables are never resized
  QueueHandle patchy = MakeQueue();  // every other table allocation fails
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
  const std::vector<std::size_t> spared = StorageAndNodeSizes();
  const auto tables = [&spared](std::size_t bytes) { return IsWordTableSize(spared, bytes); };
  std::uint64_t tablesAsked = 0;
  const auto everyOther = [&](std::size_t bytes) {
    return tables(bytes) && tablesAsked++ % 2 == 1;
  };
  for (const OperationDomain* domain : {&fill, &drain, &fill, &drain}) {
    while (domain == &fill ? model.entries().size() < 3000 : !model.IsEmpty()) {
      const Operation op = RandomOperation(rng, *domain);
      const Outcome expected = Apply(model, op);
      {
        ScopedAllocationFailureIf failure(tables);
        const AllocationCounts before = CurrentAllocationCounts();
        ASSERT_EQ(Apply(*never, op), expected) << Describe(op);
        const AllocationCounts after = CurrentAllocationCounts();
        ASSERT_EQ(after.smallAllocations, before.smallAllocations) << Describe(op);
      }
      {
        ScopedAllocationFailureIf failure(everyOther);
        ASSERT_EQ(Apply(*patchy, op), expected) << Describe(op);
      }
      stuckArmed = stuckArmed || model.entries().size() >= kStuckFrom;
      if (stuckArmed) {
        ScopedAllocationFailureIf failure(tables);
        ASSERT_EQ(Apply(*stuck, op), expected) << Describe(op);
      } else {
        ASSERT_EQ(Apply(*stuck, op), expected) << Describe(op);
      }
    }
  }
  EXPECT_TRUE(never->IsEmpty());
  EXPECT_TRUE(stuck->IsEmpty());
  EXPECT_TRUE(patchy->IsEmpty());
}

// A table whose resize fails just as a second index starts to share the
// tables' budget with it is still resized as the queue shrinks: a queue
// searched by key, then by value with that resize failing, holds no more
// once drained to a few hundred entries than the same queue where nothing
// failed.
TEST(AllocationTest, ATableWhoseResizeFailedWhenItsBudgetWasSharedStillShrinks) {
  const std::vector<std::size_t> spared = StorageAndNodeSizes();
#if defined(PRIOQ_CHECK_INVARIANTS)
  // Every operation walks the whole queue there: a smaller queue suffices.
  constexpr std::uint32_t kFill = 3000;
#else
  constexpr std::uint32_t kFill = 20000;
#endif
  constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
  std::size_t held[2] = {};
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "the resize failing" : "nothing failing");
    const AllocationCounts before = CurrentAllocationCounts();
    QueueHandle queue = MakeQueue();
    for (std::uint32_t i = 0; i < kFill; ++i) {
      ASSERT_EQ(queue->Push(i, i, static_cast<std::int32_t>(i % 977)), S_OK);
    }
    std::uint32_t value = 0;
    // The index by key, its entries all moved in: each search moves a
    // slice, and half a queue's worth of them is more than any build needs.
    for (std::uint32_t i = 0; i < kFill / 2; ++i) {
      ASSERT_EQ(queue->PopByKey(kAbsent, &value), E_QUEUE_NOT_FOUND);
    }
    {
      // The index by value's table comes first, then the key table's resize.
      std::uint64_t tablesAsked = 0;
      ScopedAllocationFailureIf failure([&](std::size_t bytes) {
        return failing && IsWordTableSize(spared, bytes) && tablesAsked++ >= 1;
      });
      ASSERT_EQ(queue->RemoveByValue(kAbsent), E_QUEUE_NOT_FOUND);
    }
    for (std::uint32_t left = kFill; left > 300; --left) {
      ASSERT_EQ(queue->Pop(&value), S_OK);
    }
    held[failing] = HeldSince(before);
  }
  // Kept at its size, the key table holds kilobytes more; resized, the
  // queue holds no more than the other.
  EXPECT_LE(held[1], held[0] + kFill / 8) << "without the failure: " << held[0];
}

// A push that lands inside a deep queue may need a node of the run index,
// and one that finds no free slot a block of storage; when neither can be
// allocated it fails with the queue unchanged, and the queue goes on as the
// model does.
TEST(AllocationTest, NodesAndBlocksThatCannotBeAllocatedFailOnlyThatPush) {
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
      // Every other stretch of operations finds no memory at all.
      ScopedLargeAllocationFailure failure((step / 50) % 2 == 0 ? kLargeAllocationBytes : 0);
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

// The first push into the middle of a queue filled in order widens the run
// index's range by a long walk, which allocates a node for every leaf's
// worth of runs it passes. When the heap runs out partway, at each point in
// turn, that push fails with the queue unchanged, keeping the range as far
// as it got, and the queue then goes on as the model does: the pushes that
// follow land anywhere, across the end of that range too.
TEST(AllocationTest, AWideningThatRunsOutOfNodesFailsOnlyThatPush) {
  // A walk of a few thousand runs needs many leaves; a checked build walks
  // the whole queue at every operation, so it fills fewer.
#if defined(PRIOQ_CHECK_INVARIANTS)
  constexpr std::int32_t kFill = 2000;
#else
  constexpr std::int32_t kFill = 6000;
#endif
  std::size_t refused = 0;
  for (const int allowed : {0, 1, 2, 5, 20, 60}) {
    SCOPED_TRACE(allowed);
    QueueHandle queue = MakeQueue();
    QueueModel model;
    for (std::int32_t i = 0; i < kFill; ++i) {
      const auto word = static_cast<std::uint32_t>(i);
      ASSERT_EQ(queue->Push(word, word, -i), S_OK);  // each later deadline at the tail
      model.Push(word, word, -i);
    }
    HRESULT status;
    {
      int left = allowed;
      ScopedAllocationFailureIf failure([&left](std::size_t) { return left-- <= 0; });
      status = queue->Push(kFill, kFill, -kFill / 2);
    }
    if (status == E_OUTOFMEMORY) {
      ++refused;
    } else {
      ASSERT_EQ(status, S_OK);
      model.Push(kFill, kFill, -kFill / 2);
    }
    std::mt19937 rng(static_cast<unsigned>(allowed));
    for (std::uint32_t i = 1; i <= 200; ++i) {
      const std::int32_t priority = -static_cast<std::int32_t>(rng() % kFill);
      ASSERT_EQ(queue->Push(kFill + i, kFill + i, priority), S_OK);
      model.Push(kFill + i, kFill + i, priority);
    }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t value = 0; model.Pop(&value) == S_OK;) expected.push_back(value);
    EXPECT_EQ(Drain(*queue), expected);
  }
  EXPECT_GT(refused, 0u);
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
