// The queue's own storage for its entries: blocks of slots, each entry
// named by its place (EntryId, queue_item.h), so that an entry costs its 32
// bytes and no heap block of its own, and the list and the indexes hold
// 32-bit places instead of pointers.
//
// A place is a block number and a slot: block = id / kBlockSlots. The first
// block starts at kFewestSlots slots and doubles, moving its entries, until
// it has kBlockSlots; every later block has kBlockSlots from the start.
// Places never change when the storage grows; an entry moves only when its
// owner moves it (below).
//
// The memory rules, which prioq.h states to hosts:
//  * the storage grows only when an entry needs a slot and none is free,
//    one block (or one doubling of the first) at a time, and a growth that
//    fails changes nothing;
//  * free slots are used before the storage grows, those of the block
//    freed into last first, and the most recently freed slot of a block
//    first, so that a queue that holds steady reuses the slot it just
//    freed and never asks the heap for anything;
//  * the storage gives back what removals leave behind. The top block goes
//    once it is empty and the blocks below it have room for half a block
//    (so that a queue at a block's bound does not allocate and free it over
//    and over). While the blocks hold more than twice the
//    entries and a block more (wantsTopGivenBack), the owner moves entries
//    out of the top block into free slots below it, a few at each removal
//    (giveBackTop), and pushes stay out of it; a lone first block halves
//    (shrinkFirstBlock) once a quarter of it or less is used. So n entries
//    keep at most 2n + 2 * kBlockSlots + 1 slots in several blocks (68 KB
//    and twice their own bytes), and a queue of a few entries, or an empty
//    one, a first block of kFewestSlots (1 KB), whatever it held before.
//
// A free slot says so in its own flag (QueueItem::freeSlot), which the
// store's walks read; under AddressSanitizer it is poisoned too, so that a
// use of an entry after its removal is reported.
//
// The store holds no lock and knows nothing of what links its entries: the
// queue's lock guards it, and whatever an entry's place is written in is
// its owner's (queue_list.h), which rewrites it when an entry moves. The
// blocks it gives back wait in `released` until the owner's caller frees
// them after the lock; only a call that gives back more than kMostReleased,
// which the rules make rare, frees the rest at once.

#ifndef PRIOQ_QUEUE_ENTRY_STORE_H_
#define PRIOQ_QUEUE_ENTRY_STORE_H_

#include <stddef.h>

#include "prioq.h"
#include "queue/poison.h"
#include "queue/queue_item.h"
#include "queue/tag_match.h"

namespace prioq {

// 64 bits on every target; a freestanding build has no <cstdint> of its own.
using Word64 = unsigned long long;
static_assert(sizeof(Word64) == 8, "a 64-bit word");

class EntryStore {
 public:
  // 1,024 slots, a 32 KB block: the block table of a million entries is
  // 8 KB, which stays in the nearest cache, and the slack of a growing
  // queue is at most one block. The first block's least size, 32 slots
  // (1 KB), is what an emptied queue keeps, so that a queue that comes back
  // to a few entries over and over never allocates. Builds for tests may
  // use small blocks, so that their small queues grow by whole blocks,
  // give them back and move entries often; others test at these.
#if defined(PRIOQ_SMALL_THRESHOLDS)
  static constexpr unsigned kBlockShift = 4;
  static constexpr std::uint32_t kFewestSlots = 4;
#else
  static constexpr unsigned kBlockShift = 10;
  static constexpr std::uint32_t kFewestSlots = 32;
#endif
  static constexpr std::uint32_t kBlockSlots = 1u << kBlockShift;
  // Blocks one call gives back, at most, in nearly every case the rules
  // allow: a growth's old first block and old table, or the empty blocks at
  // the top and a smaller table, or a shrunk first block; two blocks of each
  // of the owner's two word indexes (the old table of a move that ended, or
  // the two tables of a dropped index); and the run index's, two slabs of
  // leaves and an inner node for a few of its levels (an erasure's merges
  // climb as far as the tree is thin). Any more are freed at once.
  static constexpr unsigned kMostReleased = 16;

  EntryStore() noexcept = default;
  // Frees every block and the table, whatever is in them.
  ~EntryStore();
  EntryStore(const EntryStore&) = delete;
  EntryStore& operator=(const EntryStore&) = delete;

  // The entry at `id`, which must be a used slot (or, for the store's own
  // work, any slot of a block it has).
  QueueItem& operator[](EntryId id) noexcept {
    return id < kBlockSlots ? first_[id] : blocks_[id >> kBlockShift][id & (kBlockSlots - 1)];
  }
  const QueueItem& operator[](EntryId id) const noexcept {
    return id < kBlockSlots ? first_[id] : blocks_[id >> kBlockShift][id & (kBlockSlots - 1)];
  }

  // Slots in use, and slots in all.
  std::uint32_t used() const noexcept {
    return used_;
  }
  Word64 capacity() const noexcept {
    return blockCount_ == 0 ? 0 : firstSlots_ + Word64{blockCount_ - 1} * kBlockSlots;
  }

  // A free slot, its entry a new entry's with `key` and `value` (and their
  // tags), growing the storage when no slot is free; kNoEntry, with
  // nothing changed, when it cannot grow. The words are given here, and
  // not written after, so that no slot's tags ever disagree with it.
  EntryId allocate(std::uint32_t key, std::uint32_t value) noexcept {
    if (nonFull_ == kNoBlock || info_[nonFull_].freeTop == kNoEntry || wantsTopGivenBack()) {
      return allocateGrowing(key, value);
    }
    const EntryId id = takeFrom(nonFull_);
    topScanBlock_ = kNoBlock;  // the slot may be the top block's
    makeNew(id, key, value);
    return id;
  }

  // Frees a used slot, whose place nothing holds any longer, and gives back
  // the top blocks it leaves empty (to `released`).
  void release(EntryId id) noexcept {
    const std::uint32_t block = blockOf(id);
    BlockInfo& info = info_[block];
    markFree(id);
    QueueItem& slot = (*this)[id];
    slot.next = info.freeTop;
    slot.freeSlot = true;
    PoisonMemory(&slot, sizeof slot);
    info.freeTop = id;
    // The block freed into last comes first, so that the next push takes
    // the slot this removal left, still in the cache.
    if (nonFull_ != block) {
      bringToFront(block);
    }
    if ((blockCount_ > 1 && info_[topBlock()].usedSlots == 0) || used_ == 0) {
      afterRelease();
    }
  }

  // Whether the blocks hold more than twice the entries and a block more,
  // so that the owner should move entries out of the top block.
  bool wantsTopGivenBack() const noexcept {
    return blockCount_ > 1 && capacity() > 2 * Word64{used_} + kBlockSlots;
  }

  // Moves up to `most` entries out of the top block into free slots below
  // it while wantsTopGivenBack(), freeing the top block once it is empty.
  // Each entry is copied to its new place, then `relocated(from, to)`
  // rewrites every place where the owner holds `from`; it must neither
  // allocate nor release.
  template <typename Relocated>
  void giveBackTop(unsigned most, Relocated relocated) noexcept;

  // When the first block is the only one and a quarter of it or less is
  // used, moves the entries of its upper part down as giveBackTop does,
  // and halves it as often as its entries allow. Failing to allocate the
  // smaller block leaves it as large, entries moved or not.
  template <typename Relocated>
  void shrinkFirstBlock(Relocated relocated) noexcept;

  // Calls `visit(id, entry)` for every used slot of `block`, in the order
  // of places, which the memory system streams, unlike a walk of the list,
  // whose every step waits for the one before.
  template <typename Visit>
  void forEachUsedIn(std::uint32_t block, Visit visit) const noexcept;

  // Every block but the first keeps, beside its slots, a byte of each
  // slot's key and of its value (their tags, tagOf()), written when the
  // slot is taken or an entry moves in: a search that no table answers
  // reads those bytes, a sixteenth of the entries' own, and only the
  // entries whose tag matches. A slot's two tags are side by side, so that
  // a push writes both into one cache line. The first block
  // keeps none, so that a queue of up to a block's entries pays nothing
  // for them; it is read whole.
  enum TagWord : unsigned { kKeyTag = 0, kValueTag = 1 };
  static unsigned char tagOf(std::uint32_t word) noexcept {
    // The product's top byte, where every bit of the word reaches.
    return static_cast<unsigned char>((word * 0x85EBCA6Bu) >> 24);
  }
  // Calls `visit(id, entry)` for every used slot whose tag of `word` is
  // `tag`, and for some others: every used slot of the first block, and
  // now and then one whose tag only looks alike. The caller compares the
  // word itself. The order is the places', but for a few matches visited
  // late: each match's entry is fetched from memory while the scan reads
  // on, so that the cache misses of the matches overlap.
  template <typename Visit>
  void forEachTagged(TagWord word, unsigned char tag, Visit visit) const noexcept;
  // Calls `visit(id, entry)` for the used ones among `perBlock` slots
  // spread evenly over each block: a sample of the queue's entries (denser
  // in a first block smaller than the others), read in the order of their
  // places, so that their loads do not wait for one another.
  template <typename Visit>
  void forEachSample(std::uint32_t perBlock, Visit visit) const noexcept;
  // The blocks the store has: places below blockCount() * kBlockSlots.
  std::uint32_t blockCount() const noexcept {
    return blockCount_;
  }
  static std::uint32_t blockOf(EntryId id) noexcept {
    return id >> kBlockShift;
  }

  // Takes a heap block of the owner's own that nothing uses any longer, to
  // be freed with the store's blocks after the lock; null is ignored.
  void giveBack(void* block) noexcept {
    if (block != nullptr) {
      toRelease(block);
    }
  }

  // Whether either of the two would do anything now.
  bool wantsCompacting() const noexcept {
    return wantsTopGivenBack() || firstBlockShrinks();
  }

  // The blocks given back since the last call, to free once the lock is
  // released: up to kMostReleased, the rest null.
  void takeReleased(void* (&blocks)[kMostReleased]) noexcept;
  bool releasedAny() const noexcept {
    return released_[0] != nullptr;
  }

  // Heap bytes the store holds: blocks and table.
  size_t bytesAllocated() const noexcept;

  // Null when the slots, the free slots and the blocks agree with every
  // rule above; otherwise which rule is broken, in words. `linked` tells
  // whether a used slot is reachable from its owner once; the check asks
  // it of every used slot (entry_store_check.cc).
  const char* brokenRule() const noexcept;
  // Whether `id` names a used slot.
  bool isUsed(EntryId id) const noexcept;

 private:
  friend struct EntryStoreProbe;

  static constexpr std::uint32_t kNoBlock = UINT32_MAX;
  // The table's least size: room for the first block and three more, and
  // never an allocation as small as an entry's.
  static constexpr std::uint32_t kFewestBlocks = 4;
  // Blocks there can be: every place but kNoEntry.
  static constexpr std::uint32_t kMostBlocks = 1u << (32 - kBlockShift);

  struct BlockInfo {
    EntryId freeTop;  // the most recently freed slot, linked through `next`
    std::uint32_t usedSlots;
    // The list of blocks with a free slot, the most recently freed into
    // first. A block that fills stays in it until an allocation finds it
    // full at the front, so that a steady queue, which fills and frees the
    // same block over and over, does not unlink and relink it each time.
    std::uint32_t nextNonFull;
    std::uint32_t prevNonFull;
  };

  std::uint32_t slotsOf(std::uint32_t block) const noexcept {
    return block == 0 ? firstSlots_ : block == kMostBlocks - 1 ? kBlockSlots - 1 : kBlockSlots;
  }
  std::uint32_t topBlock() const noexcept {
    return blockCount_ - 1;
  }
  bool firstBlockShrinks() const noexcept {
    return blockCount_ == 1 && firstSlots_ > kFewestSlots && used_ <= firstSlots_ / 4;
  }
  static EntryId placeOf(std::uint32_t block, std::uint32_t slot) noexcept {
    return (block << kBlockShift) | slot;
  }

  bool grow() noexcept;
  bool growFirstBlock() noexcept;
  bool addBlock() noexcept;
  bool growTable() noexcept;
  void shrinkTable() noexcept;
  bool resizeTable(std::uint32_t size) noexcept;
  // Makes every slot of `block` from `from` free, lowest first.
  void freeSlotsFrom(std::uint32_t block, std::uint32_t from) noexcept;
  EntryId allocateGrowing(std::uint32_t key, std::uint32_t value) noexcept;
  // The tags of a block past the first, behind its slots in the same heap
  // block: slot i's key tag at 2i, its value tag at 2i + 1.
  static unsigned char* tagsOf(QueueItem* slots) noexcept {
    return reinterpret_cast<unsigned char*>(slots + kBlockSlots);
  }
  static const unsigned char* tagsOf(const QueueItem* slots) noexcept {
    return reinterpret_cast<const unsigned char*>(slots + kBlockSlots);
  }
  // Writes the tags of `slot` in `slots` for these words.
  static void setTags(QueueItem* slots, std::uint32_t slot, std::uint32_t key,
                      std::uint32_t value) noexcept {
    unsigned char* const tags = tagsOf(slots) + 2 * size_t{slot};
    tags[kKeyTag] = tagOf(key);
    tags[kValueTag] = tagOf(value);
  }
  // How the scan compares tags (tag_match.h), and the slots each
  // comparison covers, two tags a slot.
  using TagMatch = tag_match::Native;
  static constexpr std::uint32_t kSlotsCompared = TagMatch::kTags / 2;
  static_assert(kBlockSlots % kSlotsCompared == 0, "whole groups of tags in a block");

  // Writes `id`'s slot as a new entry with these words, and their tags.
  void makeNew(EntryId id, std::uint32_t key, std::uint32_t value) noexcept {
    QueueItem fresh;
    fresh.key = key;
    fresh.value = value;
    if (id < kBlockSlots) {
      first_[id] = fresh;
      return;
    }
    QueueItem* const slots = blocks_[id >> kBlockShift];
    const std::uint32_t slot = id & (kBlockSlots - 1);
    slots[slot] = fresh;
    setTags(slots, slot, key, value);
  }
  // Copies the entry at `from` to the free slot `to`, with its tags.
  void copyEntry(EntryId from, EntryId to) noexcept;
  void bringToFront(std::uint32_t block) noexcept;
  void afterRelease() noexcept;
  EntryId takeFrom(std::uint32_t block) noexcept {
    BlockInfo& info = info_[block];
    const EntryId id = info.freeTop;
    QueueItem& slot = (*this)[id];
    UnpoisonMemory(&slot, sizeof slot);
    info.freeTop = slot.next;
    markUsed(id);
    return id;
  }
  EntryId takeOutsideTop() noexcept;
  // Makes the first block's list of free slots those below `slots`: for
  // the moves that shrink it, and then all of them once it has shrunk.
  void linkFreeSlotsBelow(std::uint32_t slots) noexcept;
  // Count a slot taken or freed; its flag is the caller's to set.
  void markUsed(EntryId id) noexcept {
    ++info_[blockOf(id)].usedSlots;
    ++used_;
  }
  void markFree(EntryId id) noexcept {
    --info_[blockOf(id)].usedSlots;
    --used_;
  }
  // Whether a slot of a block the store has is free, read past its poison.
  bool slotIsFree(EntryId id) const noexcept {
    const QueueItem& slot = (*this)[id];
    UnpoisonMemory(&slot, sizeof slot);
    const bool free = slot.freeSlot;
    if (free) {
      PoisonMemory(&slot, sizeof slot);
    }
    return free;
  }
  // Whether the slot at `id` is free, for the walks: its flag read
  // straight, or past its poison where free slots are poisoned.
  bool walkSeesFree(EntryId id, const QueueItem& slot) const noexcept {
#if defined(PRIOQ_POISON_FREE_SLOTS)
    static_cast<void>(slot);
    return slotIsFree(id);
#else
    static_cast<void>(id);
    return slot.freeSlot;
#endif
  }
  EntryId lastUsedFrom(std::uint32_t block, std::uint32_t slot) const noexcept;
  // Whether the used slot `id`, past the first block, has its words' tags.
  bool tagsAgree(EntryId id) const noexcept;
  // The highest used slot of the top block, from where the last move out
  // of it left off while that still holds (topScanned below).
  EntryId lastUsedInTop() const noexcept;
  // Whether the slots of the top block from topScanSlot_ up are known
  // free: set by a move out of it, and holding until a slot is taken
  // anywhere but outside the top block, or the top block changes.
  bool topScanned() const noexcept {
    return topScanBlock_ != kNoBlock && topScanBlock_ == topBlock();
  }
  void linkNonFull(std::uint32_t block) noexcept;
  void unlinkNonFull(std::uint32_t block) noexcept;
  bool keepsEmptyTop() const noexcept;
  void giveBackEmptyTops() noexcept;
  // The first block's entries now stand below `slots`: it becomes a block
  // of that many slots, when one can be allocated.
  void resizeFirstBlock(std::uint32_t slots) noexcept;
  void toRelease(void* block) noexcept;

  QueueItem* first_ = nullptr;    // blocks_[0], read without the table
  BlockInfo* info_ = nullptr;     // the table: tableSize_ infos, then as
  QueueItem** blocks_ = nullptr;  // many blocks, in one heap block
  std::uint32_t tableSize_ = 0;
  std::uint32_t blockCount_ = 0;
  std::uint32_t firstSlots_ = 0;
  std::uint32_t used_ = 0;
  std::uint32_t nonFull_ = kNoBlock;
  // Where giveBackTop left off: without it, each move would read the top
  // block's free slots from its end again, up to a block's slots for every
  // removal of a queue that shrinks. kNoBlock when unknown.
  std::uint32_t topScanBlock_ = kNoBlock;
  std::uint32_t topScanSlot_ = 0;
  void* released_[kMostReleased] = {};
};

template <typename Relocated>
void EntryStore::giveBackTop(unsigned most, Relocated relocated) noexcept {
  for (unsigned moved = 0; moved < most && wantsTopGivenBack(); ++moved) {
    const std::uint32_t top = topBlock();
    const EntryId from = lastUsedInTop();
    if (from == kNoEntry) {
      return;  // an empty top block waits for the removal that gives it back
    }
    const EntryId to = takeOutsideTop();
    copyEntry(from, to);
    relocated(from, to);
    topScanBlock_ = top;
    topScanSlot_ = from & (kBlockSlots - 1);
    release(from);  // the last entry out gives the block back
  }
}

template <typename Visit>
void EntryStore::forEachUsedIn(std::uint32_t block, Visit visit) const noexcept {
  const QueueItem* const slots = blocks_[block];
  const EntryId first = placeOf(block, 0);
  const std::uint32_t count = slotsOf(block);
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    if (!walkSeesFree(first + slot, slots[slot])) {
      visit(first + slot, slots[slot]);
    }
  }
}

template <typename Visit>
void EntryStore::forEachSample(std::uint32_t perBlock, Visit visit) const noexcept {
  for (std::uint32_t block = 0; block < blockCount_; ++block) {
    const QueueItem* const slots = block == 0 ? first_ : blocks_[block];
    const std::uint32_t count = slotsOf(block);
    const std::uint32_t step = count > perBlock ? count / perBlock : 1;
    for (std::uint32_t slot = step / 2; slot < count; slot += step) {
      const EntryId id = placeOf(block, slot);
      if (!walkSeesFree(id, slots[slot])) {
        visit(id, slots[slot]);
      }
    }
  }
}

template <typename Visit>
void EntryStore::forEachTagged(TagWord word, unsigned char tag, Visit visit) const noexcept {
  if (blockCount_ != 0) {
    forEachUsedIn(0, visit);
  }
  // The matches wait in a ring, kLag of them, each fetched as it is found
  // and visited once kLag more are: far enough on for its miss to be over.
  constexpr unsigned kLag = 16;
  constexpr std::uint32_t kTagsAhead = 4;
  EntryId waiting[kLag];
  unsigned found = 0;
  const Word64 ofWord = tag_match::EvenTags<TagMatch>() << (word * TagMatch::kBitsPerTag);
  const auto visitUsed = [this, &visit](EntryId id) {
    const QueueItem& entry = (*this)[id];
    if (!walkSeesFree(id, entry)) {
      visit(id, entry);
    }
  };
  for (std::uint32_t block = 1; block < blockCount_; ++block) {
    const QueueItem* const slots = blocks_[block];
    const unsigned char* const tags = tagsOf(slots);
    const std::uint32_t count = slotsOf(block);
    // Each block's tags are a short run of their own, too short for the
    // memory system to see coming: they are asked for a few blocks ahead.
    if (block + kTagsAhead < blockCount_) {
      const unsigned char* const ahead = tagsOf(blocks_[block + kTagsAhead]);
      for (std::uint32_t at = 0; at < 2 * kBlockSlots; at += 64) {
        __builtin_prefetch(ahead + at);
      }
    }
    for (std::uint32_t at = 0; at < kBlockSlots; at += kSlotsCompared) {
      for (Word64 hits = TagMatch::matches(tags + 2 * at, tag) & ofWord; hits != 0;
           hits &= hits - 1) {
        const std::uint32_t slot =
            at + static_cast<std::uint32_t>(__builtin_ctzll(hits)) / (2 * TagMatch::kBitsPerTag);
        if (slot >= count) continue;
        __builtin_prefetch(&slots[slot]);
        EntryId& place = waiting[found++ % kLag];
        if (found > kLag) {
          visitUsed(place);
        }
        place = placeOf(block, slot);
      }
    }
  }
  for (unsigned left = found < kLag ? found : kLag; left > 0; --left) {
    visitUsed(waiting[(found - left) % kLag]);
  }
}

template <typename Relocated>
void EntryStore::shrinkFirstBlock(Relocated relocated) noexcept {
  if (!firstBlockShrinks()) {
    return;
  }
  std::uint32_t slots = firstSlots_ / 2;
  while (slots > kFewestSlots && used_ <= slots / 4) {
    slots /= 2;
  }
  linkFreeSlotsBelow(slots);
  for (EntryId from; (from = lastUsedFrom(0, firstSlots_)) != kNoEntry && from >= slots;) {
    const EntryId to = takeFrom(0);
    (*this)[to] = (*this)[from];
    relocated(from, to);
    markFree(from);
    (*this)[from].freeSlot = true;
  }
  resizeFirstBlock(slots);
}

}  // namespace prioq

#endif  // PRIOQ_QUEUE_ENTRY_STORE_H_
