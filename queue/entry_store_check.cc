// The storage's structural check, for the list's self-check
// (queue_list_check.cc): each block's count of used slots, its free slots
// and the list of blocks with room agree, and the blocks keep to the
// storage's bounds.

#include "queue/entry_store.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRIOQ_POISON_FREE_SLOTS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PRIOQ_POISON_FREE_SLOTS 1
#endif

#if defined(PRIOQ_POISON_FREE_SLOTS)
#include <sanitizer/asan_interface.h>
#endif

namespace prioq {
namespace {

// A free slot's link, read past its poison.
EntryId NextFree(const QueueItem& slot) noexcept {
#if defined(PRIOQ_POISON_FREE_SLOTS)
  ASAN_UNPOISON_MEMORY_REGION(&slot, sizeof slot);
  const EntryId next = slot.next;
  ASAN_POISON_MEMORY_REGION(&slot, sizeof slot);
  return next;
#else
  return slot.next;
#endif
}

}  // namespace

const char* EntryStore::brokenRule() const noexcept {
  if (blockCount_ > tableSize_ || (blockCount_ == 0) != (first_ == nullptr)) {
    return "storage: block count against its table";
  }
  if (blockCount_ != 0 && (firstSlots_ < kFewestSlots || firstSlots_ > kBlockSlots ||
                           (firstSlots_ & (firstSlots_ - 1)) != 0 || first_ != blocks_[0])) {
    return "storage: the first block's size";
  }
  if (blockCount_ > 1 && firstSlots_ != kBlockSlots) {
    return "storage: a later block before the first is whole";
  }
  std::uint64_t used = 0;
  std::uint32_t nonFull = 0;
  for (std::uint32_t block = 0; block < blockCount_; ++block) {
    const BlockInfo& info = info_[block];
    const std::uint32_t slots = slotsOf(block);
    std::uint32_t bits = 0;
    for (std::uint32_t word = 0; word < (kBlockSlots + 63) / 64; ++word) {
      const std::uint64_t beyond = word * 64 >= slots ? ~std::uint64_t{0}
                                   : slots - word * 64 >= 64
                                       ? 0
                                       : ~((std::uint64_t{1} << (slots - word * 64)) - 1);
      if ((info.usedBits[word] & beyond) != 0) {
        return "storage: a slot past its block's end is used";
      }
      bits += static_cast<std::uint32_t>(__builtin_popcountll(info.usedBits[word]));
    }
    if (bits != info.usedSlots) {
      return "storage: a block's count of used slots";
    }
    std::uint32_t free = 0;
    for (EntryId id = info.freeTop; id != kNoEntry; id = NextFree((*this)[id])) {
      if (blockOf(id) != block || isUsed(id) || ++free > slots - info.usedSlots) {
        return "storage: a free slot that is used, elsewhere or twice";
      }
    }
    if (free != slots - info.usedSlots) {
      return "storage: a free slot missing from its block's list";
    }
    nonFull += info.usedSlots < slots ? 1 : 0;
    used += info.usedSlots;
  }
  if (used != used_) {
    return "storage: used slots against its count";
  }
  std::uint32_t linked = 0;
  for (std::uint32_t block = nonFull_, prev = kNoBlock; block != kNoBlock;
       prev = block, block = info_[block].nextNonFull) {
    if (block >= blockCount_ || info_[block].prevNonFull != prev ||
        info_[block].usedSlots == slotsOf(block) || ++linked > nonFull) {
      return "storage: the blocks with room";
    }
  }
  if (linked != nonFull) {
    return "storage: a block with room missing from their list";
  }
  if (blockCount_ > 1 && info_[topBlock()].usedSlots == 0 && !keepsEmptyTop()) {
    return "storage: an empty top block kept";
  }
  return nullptr;
}

}  // namespace prioq
