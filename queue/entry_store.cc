// Growing and shrinking the entry storage, its free slots and their
// poisoning under AddressSanitizer.

#include "queue/entry_store.h"

#include "platform/allocate.h"
#include "queue/poison.h"

namespace prioq {
namespace {

QueueItem* AllocateSlots(std::uint32_t slots) noexcept {
  return static_cast<QueueItem*>(platform::AllocateBlock(size_t{slots} * sizeof(QueueItem)));
}

// A block past the first: its slots, then two tags a slot.
constexpr size_t kTaggedBlockBytes = size_t{EntryStore::kBlockSlots} * (sizeof(QueueItem) + 2);

// A new block past the first, its tags zero, so that no read of a free
// slot's tag reads memory never written; or null.
QueueItem* AllocateTaggedBlock() noexcept {
  void* block = platform::AllocateBlock(kTaggedBlockBytes);
  if (block == nullptr) {
    return nullptr;
  }
  platform::KeepFillApart(block);
  unsigned char* const tags =
      static_cast<unsigned char*>(block) + size_t{EntryStore::kBlockSlots} * sizeof(QueueItem);
  for (size_t i = 0; i < size_t{2} * EntryStore::kBlockSlots; ++i) {
    tags[i] = 0;
  }
  return static_cast<QueueItem*>(block);
}

// Unpoisons a block's slots before it goes back to the heap, which may
// hand the memory out again to anybody.
void FreeSlots(QueueItem* block, std::uint32_t slots) noexcept {
  if (block != nullptr) {
    UnpoisonMemory(block, size_t{slots} * sizeof(QueueItem));
  }
  platform::FreeBlock(block);
}

}  // namespace

EntryStore::~EntryStore() {
  for (std::uint32_t block = 0; block < blockCount_; ++block) {
    FreeSlots(blocks_[block], slotsOf(block));
  }
  platform::FreeBlock(info_);
  for (void* block : released_) {
    platform::FreeBlock(block);
  }
}

EntryId EntryStore::takeOutsideTop() noexcept {
  // The top block is being emptied: any other block with room will do.
  // Some has room, or the blocks would not hold more than twice the
  // entries.
  std::uint32_t block = nonFull_;
  while (block == topBlock() || info_[block].freeTop == kNoEntry) {
    const std::uint32_t next = info_[block].nextNonFull;
    if (info_[block].freeTop == kNoEntry) {
      unlinkNonFull(block);  // a full block left in the list
    }
    block = next;
  }
  return takeFrom(block);
}

bool EntryStore::isUsed(EntryId id) const noexcept {
  const std::uint32_t block = blockOf(id);
  const std::uint32_t slot = id & (kBlockSlots - 1);
  return block < blockCount_ && slot < slotsOf(block) && !slotIsFree(id);
}

EntryId EntryStore::allocateGrowing(std::uint32_t key, std::uint32_t value) noexcept {
  while (nonFull_ != kNoBlock && info_[nonFull_].freeTop == kNoEntry) {
    unlinkNonFull(nonFull_);  // filled since it came to the front
  }
  if (nonFull_ == kNoBlock && !grow()) {
    return kNoEntry;
  }
  const bool outsideTop = wantsTopGivenBack();
  const EntryId id = outsideTop ? takeOutsideTop() : takeFrom(nonFull_);
  if (!outsideTop) {
    topScanBlock_ = kNoBlock;  // the slot may be the top block's
  }
  makeNew(id, key, value);
  return id;
}

void EntryStore::copyEntry(EntryId from, EntryId to) noexcept {
  const QueueItem& entry = (*this)[from];
  (*this)[to] = entry;
  if (to >= kBlockSlots) {
    setTags(blocks_[blockOf(to)], to & (kBlockSlots - 1), entry.key, entry.value);
  }
}

void EntryStore::bringToFront(std::uint32_t block) noexcept {
  unlinkNonFull(block);  // nothing when it is not in the list
  linkNonFull(block);
}

void EntryStore::afterRelease() noexcept {
  if (blockCount_ > 1 && info_[topBlock()].usedSlots == 0) {
    giveBackEmptyTops();
  }
  if (used_ == 0) {
    shrinkFirstBlock([](EntryId, EntryId) noexcept {});  // nothing to move
  }
}

bool EntryStore::keepsEmptyTop() const noexcept {
  // An empty top block stays while the blocks below it have less room than
  // half a block, so that a queue whose size hovers at a block's bound does
  // not give one back and allocate it again at every pair of calls.
  const Word64 below = capacity() - slotsOf(topBlock());
  return used_ != 0 && used_ + kBlockSlots / 2 > below;
}

void EntryStore::giveBackEmptyTops() noexcept {
  while (blockCount_ > 1 && info_[topBlock()].usedSlots == 0 && !keepsEmptyTop()) {
    const std::uint32_t top = topBlock();
    unlinkNonFull(top);
    UnpoisonMemory(blocks_[top], size_t{slotsOf(top)} * sizeof(QueueItem));
    toRelease(blocks_[top]);
    blocks_[top] = nullptr;
    --blockCount_;
    topScanBlock_ = kNoBlock;
  }
  shrinkTable();
}

void EntryStore::toRelease(void* block) noexcept {
  for (void*& slot : released_) {
    if (slot == nullptr) {
      slot = block;
      return;
    }
  }
  platform::FreeBlock(block);  // more than a call nearly ever gives back
}

void EntryStore::takeReleased(void* (&blocks)[kMostReleased]) noexcept {
  for (unsigned i = 0; i < kMostReleased; ++i) {
    blocks[i] = released_[i];
    released_[i] = nullptr;
  }
}

bool EntryStore::grow() noexcept {
  if (blockCount_ == 0) {
    if (tableSize_ == 0 && !growTable()) {
      return false;
    }
    QueueItem* block = AllocateSlots(kFewestSlots);
    if (block == nullptr) {
      return false;
    }
    blocks_[0] = block;
    first_ = block;
    firstSlots_ = kFewestSlots;
    blockCount_ = 1;
    info_[0] = BlockInfo{kNoEntry, 0, kNoBlock, kNoBlock};
    freeSlotsFrom(0, 0);
    return true;
  }
  return blockCount_ == 1 && firstSlots_ < kBlockSlots ? growFirstBlock() : addBlock();
}

bool EntryStore::growFirstBlock() noexcept {
  // Full, so every slot moves, and the new half is free.
  const std::uint32_t slots = firstSlots_ * 2;
  QueueItem* block = AllocateSlots(slots);
  if (block == nullptr) {
    return false;
  }
  // memmove, not memcpy: glibc's memcpy is a newer symbol than the library
  // may need (see the archive's test), its memmove the oldest.
  __builtin_memmove(static_cast<void*>(block), first_, size_t{firstSlots_} * sizeof(QueueItem));
  toRelease(first_);
  blocks_[0] = block;
  first_ = block;
  const std::uint32_t from = firstSlots_;
  firstSlots_ = slots;
  freeSlotsFrom(0, from);
  return true;
}

bool EntryStore::addBlock() noexcept {
  if (blockCount_ == kMostBlocks || (blockCount_ == tableSize_ && !growTable())) {
    return false;
  }
  QueueItem* block = AllocateTaggedBlock();
  if (block == nullptr) {
    return false;
  }
  const std::uint32_t number = blockCount_;
  blocks_[number] = block;
  info_[number] = BlockInfo{kNoEntry, 0, kNoBlock, kNoBlock};
  ++blockCount_;
  topScanBlock_ = kNoBlock;
  freeSlotsFrom(number, 0);
  return true;
}

void EntryStore::freeSlotsFrom(std::uint32_t block, std::uint32_t from) noexcept {
  // Linked from the highest down, so that the lowest is taken first.
  BlockInfo& info = info_[block];
  for (std::uint32_t slot = slotsOf(block); slot-- > from;) {
    const EntryId id = placeOf(block, slot);
    QueueItem& entry = (*this)[id];
    entry.next = info.freeTop;
    entry.freeSlot = true;
    PoisonMemory(&entry, sizeof entry);
    info.freeTop = id;
  }
  linkNonFull(block);
}

bool EntryStore::growTable() noexcept {
  return tableSize_ < kMostBlocks && resizeTable(tableSize_ == 0 ? kFewestBlocks : tableSize_ * 2);
}

void EntryStore::shrinkTable() noexcept {
  // Halves, as often as it can, while a quarter or less is used, down to
  // its least size. A smaller table that cannot be allocated leaves the
  // larger one, which is still right.
  std::uint32_t size = tableSize_;
  while (size > kFewestBlocks && blockCount_ <= size / 4) {
    size /= 2;
  }
  if (blockCount_ <= 1) {
    size = kFewestBlocks;
  }
  if (size != tableSize_) {
    resizeTable(size);
  }
}

bool EntryStore::resizeTable(std::uint32_t size) noexcept {
  // The infos first, then the blocks, in one heap block.
  constexpr size_t kPerBlock = sizeof(BlockInfo) + sizeof(QueueItem*);
  void* table = platform::AllocateBlock(size_t{size} * kPerBlock);
  if (table == nullptr) {
    return false;
  }
  BlockInfo* info = static_cast<BlockInfo*>(table);
  QueueItem** blocks = reinterpret_cast<QueueItem**>(info + size);
  if (blockCount_ != 0) {  // memmove for the same reason as growFirstBlock's
    __builtin_memmove(static_cast<void*>(info), info_, size_t{blockCount_} * sizeof(BlockInfo));
    __builtin_memmove(static_cast<void*>(blocks), blocks_,
                      size_t{blockCount_} * sizeof(QueueItem*));
  }
  if (info_ != nullptr) {
    toRelease(info_);
  }
  info_ = info;
  blocks_ = blocks;
  tableSize_ = size;
  return true;
}

EntryId EntryStore::lastUsedFrom(std::uint32_t block, std::uint32_t slot) const noexcept {
  // The highest used slot of `block` below `slot`.
  while (slot-- > 0) {
    const EntryId id = placeOf(block, slot);
    if (!slotIsFree(id)) {
      return id;
    }
  }
  return kNoEntry;
}

EntryId EntryStore::lastUsedInTop() const noexcept {
  const std::uint32_t top = topBlock();
  return lastUsedFrom(top, topScanned() ? topScanSlot_ : slotsOf(top));
}

void EntryStore::linkFreeSlotsBelow(std::uint32_t slots) noexcept {
  BlockInfo& info = info_[0];
  info.freeTop = kNoEntry;
  for (std::uint32_t slot = slots; slot-- > 0;) {
    if (slotIsFree(slot)) {
      QueueItem& entry = first_[slot];
      UnpoisonMemory(&entry, sizeof entry);
      entry.next = info.freeTop;
      PoisonMemory(&entry, sizeof entry);
      info.freeTop = slot;
    }
  }
}

void EntryStore::resizeFirstBlock(std::uint32_t slots) noexcept {
  QueueItem* block = AllocateSlots(slots);
  BlockInfo& info = info_[0];
  if (block != nullptr) {
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
      if (slotIsFree(slot)) {
        block[slot].freeSlot = true;
      } else {
        block[slot] = first_[slot];
      }
    }
    UnpoisonMemory(first_, size_t{firstSlots_} * sizeof(QueueItem));
    toRelease(first_);
    blocks_[0] = block;
    first_ = block;
    firstSlots_ = slots;
  }
  // Every free slot again, in the block as it is now.
  unlinkNonFull(0);
  linkFreeSlotsBelow(firstSlots_);
  if (info.usedSlots < firstSlots_) {
    linkNonFull(0);
  }
}

void EntryStore::linkNonFull(std::uint32_t block) noexcept {
  BlockInfo& info = info_[block];
  info.prevNonFull = kNoBlock;
  info.nextNonFull = nonFull_;
  if (nonFull_ != kNoBlock) {
    info_[nonFull_].prevNonFull = block;
  }
  nonFull_ = block;
}

void EntryStore::unlinkNonFull(std::uint32_t block) noexcept {
  BlockInfo& info = info_[block];
  if (info.prevNonFull != kNoBlock) {
    info_[info.prevNonFull].nextNonFull = info.nextNonFull;
  } else if (nonFull_ == block) {
    nonFull_ = info.nextNonFull;
  } else {
    return;  // not linked
  }
  if (info.nextNonFull != kNoBlock) {
    info_[info.nextNonFull].prevNonFull = info.prevNonFull;
  }
  info.prevNonFull = kNoBlock;
  info.nextNonFull = kNoBlock;
}

size_t EntryStore::bytesAllocated() const noexcept {
  size_t bytes = size_t{tableSize_} * (sizeof(BlockInfo) + sizeof(QueueItem*));
  if (blockCount_ != 0) {
    bytes += size_t{firstSlots_} * sizeof(QueueItem) + size_t{blockCount_ - 1} * kTaggedBlockBytes;
  }
  return bytes;
}

}  // namespace prioq
