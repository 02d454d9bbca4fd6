// The storage's structural check, for the list's self-check
// (queue_list_check.cc): each block's count of used slots, its free slots
// and the list of blocks with room agree, every used slot past the first
// block carries its words' tags, and the blocks keep to the storage's
// bounds.

#include "queue/entry_store.h"
#include "queue/poison.h"

namespace prioq {
namespace {

// A free slot's link, read past its poison.
EntryId NextFree(const QueueItem& slot) noexcept {
  UnpoisonMemory(&slot, sizeof slot);
  const EntryId next = slot.next;
  PoisonMemory(&slot, sizeof slot);
  return next;
}

}  // namespace

bool EntryStore::tagsAgree(EntryId id) const noexcept {
  const QueueItem* const slots = blocks_[blockOf(id)];
  const std::uint32_t slot = id & (kBlockSlots - 1);
  const unsigned char* const tags = tagsOf(slots) + 2 * size_t{slot};
  return tags[kKeyTag] == tagOf(slots[slot].key) && tags[kValueTag] == tagOf(slots[slot].value);
}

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
  Word64 used = 0;
  std::uint32_t nonFull = 0;
  for (std::uint32_t block = 0; block < blockCount_; ++block) {
    const BlockInfo& info = info_[block];
    const std::uint32_t slots = slotsOf(block);
    std::uint32_t bits = 0;
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
      const EntryId id = placeOf(block, slot);
      if (slotIsFree(id)) {
        continue;
      }
      ++bits;
      if (block != 0 && !tagsAgree(id)) {
        return "storage: a used slot whose tags are not its words'";
      }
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
    nonFull += info.usedSlots < slots ? 1u : 0u;
    used += info.usedSlots;
  }
  if (used != used_) {
    return "storage: used slots against its count";
  }
  // The list holds every block with room, and may hold full ones that
  // filled since they came to the front.
  std::uint32_t linked = 0;
  std::uint32_t linkedWithRoom = 0;
  for (std::uint32_t block = nonFull_, prev = kNoBlock; block != kNoBlock;
       prev = block, block = info_[block].nextNonFull) {
    if (block >= blockCount_ || info_[block].prevNonFull != prev || ++linked > blockCount_) {
      return "storage: the blocks with room";
    }
    linkedWithRoom += info_[block].usedSlots < slotsOf(block) ? 1u : 0u;
  }
  if (linkedWithRoom != nonFull) {
    return "storage: a block with room missing from their list";
  }
  if (blockCount_ > 1 && info_[topBlock()].usedSlots == 0 && !keepsEmptyTop()) {
    return "storage: an empty top block kept";
  }
  if (blockCount_ != 0 && topScanned()) {
    const EntryId last = lastUsedFrom(topBlock(), slotsOf(topBlock()));
    if (last != kNoEntry && (last & (kBlockSlots - 1)) >= topScanSlot_) {
      return "storage: a used slot above where the moves out of the top block left off";
    }
  }
  return nullptr;
}

}  // namespace prioq
