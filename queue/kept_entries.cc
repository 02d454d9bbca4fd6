// Keeping and taking entries, and their poisoning under AddressSanitizer.

#include "queue/kept_entries.h"

#include "platform/allocate.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRIOQ_POISON_KEPT_ENTRIES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PRIOQ_POISON_KEPT_ENTRIES 1
#endif

#if defined(PRIOQ_POISON_KEPT_ENTRIES)
#include <sanitizer/asan_interface.h>
#endif

namespace prioq {
namespace {

// Without AddressSanitizer the body is empty, hence the unused parameter.
void Poison([[maybe_unused]] QueueItem* item) noexcept {
#if defined(PRIOQ_POISON_KEPT_ENTRIES)
  ASAN_POISON_MEMORY_REGION(item, sizeof *item);
#endif
}

void Unpoison([[maybe_unused]] QueueItem* item) noexcept {
#if defined(PRIOQ_POISON_KEPT_ENTRIES)
  ASAN_UNPOISON_MEMORY_REGION(item, sizeof *item);
#endif
}

}  // namespace

KeptEntries::~KeptEntries() {
  // pop() unpoisons each entry before it is freed.
  while (QueueItem* item = pop()) {
    platform::Delete(item);
  }
}

QueueItem* KeptEntries::take() noexcept {
  QueueItem* item = pop();
  // The popped entry still carries its old fields and a link into the stack.
  if (item != nullptr) {
    *item = QueueItem();
  }
  return item;
}

void KeptEntries::putBack(QueueItem* item) noexcept {
  push(item);
}

QueueItem* KeptEntries::keep(QueueItem* removed, std::uint32_t queued) noexcept {
  const std::uint32_t allowed = Allowed(queued);
  if (count_ < allowed) {
    push(removed);
    return nullptr;
  }
  // With 64 kept and the queue falling from 60 to 59, 63 are allowed: `removed` and one popped
  // entry go, leaving 63. At exactly the bound only `removed` goes.
  removed->next = count_ > allowed ? pop() : nullptr;
  // The popped entry still links to the new top; uncut, the caller would free entries that stay
  // kept.
  if (removed->next != nullptr) {
    removed->next->next = nullptr;
  }
  return removed;
}

void KeptEntries::push(QueueItem* item) noexcept {
  // Written before poisoning, which forbids any later access.
  item->next = top_;
  Poison(item);
  top_ = item;
  ++count_;
}

QueueItem* KeptEntries::pop() noexcept {
  QueueItem* item = top_;
  if (item == nullptr) {
    return nullptr;
  }
  // Must precede the read of `next`, which lies in the poisoned entry.
  Unpoison(item);
  top_ = item->next;
  --count_;
  return item;
}

}  // namespace prioq
