// The entries a queue's removals keep for its next pushes, so that a queue
// that holds steady asks the heap for nothing: on Windows every HeapAlloc
// and HeapFree takes the heap's own lock, and they cost more than the rest
// of a push and a pop together.
//
// What a queue keeps beyond its queued entries stays small and predictable:
// never more than kMost entries, and never more than kSpare beyond the
// number queued, so that a queue emptied by its removals keeps at most
// kSpare (a few hundred bytes), and a removal frees at most two blocks: its
// own entry, and one kept entry when the queue's fewer entries allow one
// fewer. DeleteQueue frees the rest.
//
// Kept entries form a stack linked through `next`. Under AddressSanitizer
// each is poisoned while kept, so that a use of an entry after its removal
// is still reported as one.
//
// The unit holds no lock: the queue's lock guards it, like the queue's
// entries.

#ifndef PRIOQ_QUEUE_KEPT_ENTRIES_H_
#define PRIOQ_QUEUE_KEPT_ENTRIES_H_

#include "prioq.h"
#include "queue/queue_item.h"

namespace prioq {

class KeptEntries {
 public:
  // The most entries kept. A steady queue needs one at a time; more serve a
  // queue whose size swings by that many between pushes and removals, as
  // producers and consumers make it. 64 cost at most 3 KB a queue, and
  // larger bounds measured no faster.
  static constexpr std::uint32_t kMost = 64;
  // How many more entries than it holds a queue may keep.
  static constexpr std::uint32_t kSpare = 4;

  // How many entries a queue that holds `queued` entries may keep.
  static constexpr std::uint32_t Allowed(std::uint32_t queued) noexcept {
    return queued < kMost - kSpare ? queued + kSpare : kMost;
  }

  KeptEntries() = default;
  // Frees every kept entry.
  ~KeptEntries();
  KeptEntries(const KeptEntries&) = delete;
  KeptEntries& operator=(const KeptEntries&) = delete;

  std::uint32_t count() const noexcept { return count_; }

  // A kept entry, every field as a new entry's, or null when none is kept.
  QueueItem* take() noexcept;

  // Keeps again an entry that take() gave and that could not be queued, as
  // though it had never been taken.
  void putBack(QueueItem* item) noexcept;

  // `removed` has just left a queue that now holds `queued` entries: keeps
  // it, if the bound allows, and returns what the queue must free, linked
  // through `next` and ending in null: nothing, `removed`, or `removed` and
  // one kept entry, so that at most Allowed(queued) stay kept. Requires
  // count() <= Allowed(queued + 1), which every queue keeps.
  QueueItem* keep(QueueItem* removed, std::uint32_t queued) noexcept;

 private:
  void push(QueueItem* item) noexcept;
  QueueItem* pop() noexcept;

  QueueItem* top_ = nullptr;
  std::uint32_t count_ = 0;
};

// The bound never lets a queue keep fewer than one entry, nor more than
// kSpare beyond its own or kMost in all.
static_assert(KeptEntries::Allowed(0) == KeptEntries::kSpare);
static_assert(KeptEntries::Allowed(1) == KeptEntries::kSpare + 1);
static_assert(KeptEntries::Allowed(KeptEntries::kMost) == KeptEntries::kMost);
static_assert(KeptEntries::Allowed(UINT32_MAX) == KeptEntries::kMost);

}  // namespace prioq

#endif  // PRIOQ_QUEUE_KEPT_ENTRIES_H_
