// The kept entries on their own, driven as a queue drives them: pushes take
// an entry or allocate one, removals offer theirs. The test owns every entry
// it holds as queued and frees what keep() hands back, so that a lost or
// doubly handed entry shows as a count that does not add up, or under the
// sanitizers and valgrind as a leak or a double free.

#include "queue/kept_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "platform/allocate.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRIOQ_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PRIOQ_TEST_ASAN 1
#endif

namespace prioq {
namespace {

// A queue's side of the bargain: the entries it holds, and how many blocks
// it has allocated and freed.
struct Fixture {
  KeptEntries kept;
  std::vector<QueueItem*> queued;
  std::size_t allocated = 0;
  std::size_t freed = 0;

  ~Fixture() {
    for (QueueItem* item : queued) platform::Delete(item);
  }

  void push() {
    QueueItem* item = kept.take();
    if (item == nullptr) {
      item = platform::NewOrNull<QueueItem>();
      ASSERT_NE(item, nullptr);
      ++allocated;
    }
    item->value = static_cast<std::uint32_t>(queued.size());
    queued.push_back(item);
  }

  // Removes the entry at `at` and frees what the kept entries hand back;
  // answers how many blocks that was.
  std::size_t remove(std::size_t at) {
    QueueItem* item = queued[at];
    queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(at));
    std::size_t blocks = 0;
    for (QueueItem* toFree = kept.keep(item, static_cast<std::uint32_t>(queued.size()));
         toFree != nullptr;) {
      QueueItem* next = toFree->next;
      platform::Delete(toFree);
      toFree = next;
      ++blocks;
    }
    freed += blocks;
    return blocks;
  }

  // Every block allocated is queued, kept or freed, once.
  void expectAccounted() const {
    EXPECT_EQ(allocated, queued.size() + kept.count() + freed);
    EXPECT_LE(kept.count(), KeptEntries::Allowed(static_cast<std::uint32_t>(queued.size())));
  }
};

TEST(KeptEntriesTest, TheBoundFollowsTheQueuedCountUpToTheMost) {
  struct Case {
    std::uint32_t queued;
    std::uint32_t allowed;
  };
  const Case cases[] = {{0, 4}, {1, 5}, {59, 63}, {60, 64}, {61, 64}, {1000, 64}, {UINT32_MAX, 64}};
  for (const Case& c : cases) EXPECT_EQ(KeptEntries::Allowed(c.queued), c.allowed) << c.queued;
}

TEST(KeptEntriesTest, TakeGivesTheLatestKeptEntryAsNew) {
  KeptEntries kept;
  EXPECT_EQ(kept.take(), nullptr);
  QueueItem* first = platform::NewOrNull<QueueItem>();
  QueueItem* second = platform::NewOrNull<QueueItem>();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (QueueItem* item : {first, second}) {
    item->next = item->prev = item->keyLink = item->valueLink = item;
    item->marked = item->runIndexed = true;
    item->key = item->value = 7;
    item->priority = -7;
    EXPECT_EQ(kept.keep(item, 10), nullptr);
  }
  EXPECT_EQ(kept.count(), 2u);
  QueueItem* taken = kept.take();
  EXPECT_EQ(taken, second);
  EXPECT_EQ(taken->next, nullptr);
  EXPECT_EQ(taken->prev, nullptr);
  EXPECT_EQ(taken->keyLink, nullptr);
  EXPECT_EQ(taken->valueLink, nullptr);
  EXPECT_FALSE(taken->marked);
  EXPECT_FALSE(taken->runIndexed);
  EXPECT_EQ(taken->key, 0u);
  EXPECT_EQ(taken->value, 0u);
  EXPECT_EQ(taken->priority, 0);
  // A push that could not queue it gives it back: the same entry next time.
  kept.putBack(taken);
  EXPECT_EQ(kept.count(), 2u);
  EXPECT_EQ(kept.take(), second);
  EXPECT_EQ(kept.take(), first);
  EXPECT_EQ(kept.take(), nullptr);
  platform::Delete(first);
  platform::Delete(second);
}

// A queue filled to more than the most kept and drained: its removals keep
// entries until the bound, then free their own, then one kept entry more
// each as the count falls under it; emptied, it keeps kSpare.
TEST(KeptEntriesTest, ADrainKeepsToTheBoundAndEndsWithTheSpare) {
  Fixture f;
  constexpr std::size_t kFill = 200;
  for (std::size_t i = 0; i < kFill; ++i) f.push();
  std::size_t mostKept = 0;
  while (!f.queued.empty()) {
    const std::size_t blocks = f.remove(f.queued.size() / 2);
    ASSERT_LE(blocks, 2u);
    mostKept = std::max<std::size_t>(mostKept, f.kept.count());
    f.expectAccounted();
  }
  EXPECT_EQ(mostKept, KeptEntries::kMost);
  EXPECT_EQ(f.kept.count(), KeptEntries::kSpare);
  // Refilled, the queue takes what it kept before it allocates.
  for (std::uint32_t i = 0; i < KeptEntries::kSpare; ++i) f.push();
  EXPECT_EQ(f.allocated, kFill);
  f.push();
  EXPECT_EQ(f.allocated, kFill + 1);
  f.expectAccounted();
}

// A queue that holds steady allocates nothing after its fill, whatever its
// size: each removal keeps the entry the next push takes.
TEST(KeptEntriesTest, ASteadyQueueNeitherAllocatesNorFrees) {
  for (std::size_t size : {0u, 1u, 3u, 64u, 1000u}) {
    Fixture f;
    for (std::size_t i = 0; i < size; ++i) f.push();
    const std::size_t filled = f.allocated;
    for (int i = 0; i < 500; ++i) {
      f.push();
      EXPECT_EQ(f.remove(0), 0u);
    }
    EXPECT_EQ(f.allocated, filled + 1) << size;  // the first push's
    EXPECT_EQ(f.freed, 0u) << size;
    f.expectAccounted();
  }
}

// Random swings of the queue's size: every entry stays accounted for, the
// bound holds after every step, a removal frees at most two blocks, and no
// entry is handed out while kept or kept twice.
TEST(KeptEntriesTest, RandomSwingsLoseAndDuplicateNothing) {
  Fixture f;
  std::mt19937 rng(28);
  for (int step = 0; step < 20000; ++step) {
    // Long runs of one kind, so that the size swings across the bound.
    const bool growing = (step / 300) % 2 == 0;
    const bool push = f.queued.empty() || (growing ? rng() % 4 != 0 : rng() % 4 == 0);
    if (push) {
      f.push();
    } else {
      ASSERT_LE(f.remove(rng() % f.queued.size()), 2u);
    }
    const std::set<QueueItem*> distinct(f.queued.begin(), f.queued.end());
    ASSERT_EQ(distinct.size(), f.queued.size()) << "step " << step;
    f.expectAccounted();
  }
}

#if defined(PRIOQ_TEST_ASAN)
// A use of an entry after its removal must not read a kept entry quietly.
TEST(KeptEntriesDeathTest, AReadOfAKeptEntryIsReported) {
  KeptEntries kept;
  QueueItem* item = platform::NewOrNull<QueueItem>();
  ASSERT_NE(item, nullptr);
  item->value = 42;
  ASSERT_EQ(kept.keep(item, 0), nullptr);
  volatile std::uint32_t* stale = &item->value;
  EXPECT_DEATH(static_cast<void>(*stale), "use-after-poison");
  // Taken again, it is an entry like any other.
  QueueItem* taken = kept.take();
  ASSERT_EQ(taken, item);
  taken->value = 1;
  EXPECT_EQ(*stale, 1u);
  platform::Delete(taken);
}
#else
TEST(KeptEntriesDeathTest, AReadOfAKeptEntryIsReported) {
  GTEST_SKIP() << "kept entries are poisoned only under AddressSanitizer";
}
#endif

}  // namespace
}  // namespace prioq
