// Objects of one type in slabs of the pool's own: the heap sees a block for
// every thirty objects or so instead of one for each.
//
// Why: a structure of many small nodes that frees them one at a time as it
// shrinks leaves the heap thousands of small free chunks, and glibc sorts
// the chunks freed since its last large allocation before it serves the
// next one. A queue draining a million entries freed its run-index leaves
// so, and the Pop that then allocated a table paid for sorting up to ten
// thousand of them, a cache miss or two each, under the queue's lock. In
// slabs the same leaves are a few hundred chunks.
//
// The pool never leaves much of its slabs empty: allocation fills the
// fullest slab with room first, a slab whose last object goes is freed at
// once, and whenever more than a quarter of all slots (and more than two
// slabs' worth) are free, compact() moves the objects of the emptiest slab
// into the others and frees it. Only the owner knows what refers to an
// object, so compact() asks it to redirect those references, one object at
// a time; an owner calls it after every operation that frees objects. Each
// free() frees one slot and each compact() takes back at least one, so an
// owner that calls compact() after every free() keeps the rule, and its
// slabs hold at most a third more slots than it has objects, or two slabs'
// worth more. Freed slabs are rare, far fewer than the objects they held,
// and go where the owner's BlockRelease sends them (its queue frees them
// after its lock), or back to the heap at once without one.
//
// Slabs grow from two slots to kMostPerSlab as the pool does, so that a
// small structure stays small. Every slot keeps its slab's address (null
// while free), which is how free() finds the slab and the check tells used
// slots from free ones.
//
// Not thread-safe: the owner's lock guards the pool as it guards the
// owner.

#ifndef PRIOQ_QUEUE_SLAB_POOL_H_
#define PRIOQ_QUEUE_SLAB_POOL_H_

#include <stddef.h>

#include "platform/allocate.h"
#include "prioq.h"
#include "queue/block_release.h"

namespace prioq {

template <typename T>
class SlabPool {
 public:
  // Thirty slots of a 260-byte object with its slab's address, and the
  // slab's header, are 8 KB with 64-bit pointers.
  static constexpr std::uint32_t kMostPerSlab = 30;
  static constexpr std::uint32_t kFewestPerSlab = 2;
  // compact() leaves this many free slots alone, whatever their share.
  static constexpr std::uint32_t kFreeSlotsKept = 2 * kMostPerSlab;

  SlabPool() noexcept = default;
  // Frees every slab. The objects left in them are not destroyed: T is a
  // node whose destructor has nothing to do.
  ~SlabPool() { freeAll(); }
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;

  // A default-initialised T, or null when it needed a new slab and the
  // slab could not be allocated (the pool is then unchanged).
  T* allocate() noexcept;
  // Destroys an object allocate() gave and frees its slot; a slab left
  // empty is released (releaseThrough).
  void free(T* object) noexcept;
  // Frees every slab, as if every object had been freed.
  void freeAll() noexcept;
  // Where the slabs go as they empty; at once, without this.
  void releaseThrough(BlockRelease release) noexcept { release_ = release; }

  // Whether compact() has work: more slots free than the rule allows.
  bool compactionDue() const noexcept {
    return freeSlots_ > kFreeSlotsKept && 4 * freeSlots_ > slots_;
  }
  // Moves every object of the emptiest slab into the others, which have
  // room for them whenever compaction is due (which it requires), and
  // frees the slab. For each
  // object, `moved(from, to)` is called with `to` a copy of `from`, to make
  // every reference to `from` refer to `to`; `from` is destroyed after.
  template <typename Moved>
  void compact(Moved moved) noexcept;

  std::uint32_t objects() const noexcept { return slots_ - freeSlots_; }
  // Whether `object` sits in a used slot, for owners' checks.
  static bool inUse(const T* object) noexcept {
    return slotOf(const_cast<T*>(object))->slab != nullptr;
  }
  std::uint32_t slots() const noexcept { return slots_; }
  std::uint32_t slabs() const noexcept { return slabs_; }
  // The heap bytes the slabs take, as asked of the allocator.
  size_t bytesAllocated() const noexcept { return bytes_; }

  // Null when the slabs keep every rule above; otherwise which rule they
  // break, in words. Walks every slab.
  const char* brokenRule() const noexcept;

 private:
  struct Slab;
  struct Slot {
    Slab* slab;  // null while the slot is free
    union {
      Slot* nextFree;
      alignas(T) unsigned char object[sizeof(T)];
    };
  };
  // Its slots follow it in the same block.
  struct Slab {
    Slab* prev;
    Slab* next;
    Slot* free;
    std::uint32_t used;
    std::uint32_t capacity;
    Slot* slots() noexcept { return reinterpret_cast<Slot*>(this + 1); }
    const Slot* slots() const noexcept { return reinterpret_cast<const Slot*>(this + 1); }
  };

  static T* objectIn(Slot* slot) noexcept { return reinterpret_cast<T*>(slot->object); }
  static Slot* slotOf(T* object) noexcept {
    return reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(object) -
                                   offsetof(Slot, object));
  }
  static size_t bytesOf(std::uint32_t capacity) noexcept {
    return sizeof(Slab) + capacity * sizeof(Slot);
  }

  // The list a slab belongs in: full slabs together, the others by how
  // many slots they use, so that the fullest and the emptiest are found
  // from the mask at once.
  Slab*& listOf(const Slab* slab) noexcept {
    return slab->used == slab->capacity ? full_ : partial_[slab->used];
  }
  void file(Slab* slab) noexcept;
  void unfile(Slab* slab) noexcept;
  Slab* newSlab() noexcept;
  Slot* takeSlot(Slab* slab) noexcept;
  void freeSlab(Slab* slab) noexcept;
  const char* checkSlab(const Slab* slab, std::uint32_t& used, std::uint32_t& slots) const noexcept;

  // Slabs with every slot used, and the others by how many they use (1 to
  // kMostPerSlab - 1); bit i of partialMask_ says partial_[i] has a slab.
  Slab* full_ = nullptr;
  Slab* partial_[kMostPerSlab] = {};
  std::uint32_t partialMask_ = 0;
  std::uint32_t slabs_ = 0;
  std::uint32_t slots_ = 0;
  std::uint32_t freeSlots_ = 0;
  size_t bytes_ = 0;
  BlockRelease release_;
};

template <typename T>
void SlabPool<T>::file(Slab* slab) noexcept {
  Slab*& head = listOf(slab);
  slab->prev = nullptr;
  slab->next = head;
  if (head != nullptr) head->prev = slab;
  head = slab;
  if (slab->used != slab->capacity) partialMask_ |= 1u << slab->used;
}

template <typename T>
void SlabPool<T>::unfile(Slab* slab) noexcept {
  Slab*& head = listOf(slab);
  if (slab->prev != nullptr) {
    slab->prev->next = slab->next;
  } else {
    head = slab->next;
  }
  if (slab->next != nullptr) slab->next->prev = slab->prev;
  if (slab->used != slab->capacity && head == nullptr) partialMask_ &= ~(1u << slab->used);
}

template <typename T>
typename SlabPool<T>::Slab* SlabPool<T>::newSlab() noexcept {
  static_assert(sizeof(Slab) % alignof(Slot) == 0, "slots follow the header aligned");
  static_assert(alignof(Slot) <= platform::kBlockAlignment, "the heap does not align slabs");
  const std::uint32_t shift = slabs_ < 4 ? slabs_ : 4;
  const std::uint32_t grown = kFewestPerSlab << shift;
  const std::uint32_t capacity = grown < kMostPerSlab ? grown : kMostPerSlab;
  void* block = platform::AllocateBlock(bytesOf(capacity));
  if (block == nullptr) {
    return nullptr;
  }
  Slab* slab = static_cast<Slab*>(block);
  slab->used = 0;
  slab->capacity = capacity;
  slab->free = nullptr;
  for (std::uint32_t i = capacity; i-- > 0;) {
    Slot& slot = slab->slots()[i];
    slot.slab = nullptr;
    slot.nextFree = slab->free;
    slab->free = &slot;
  }
  ++slabs_;
  slots_ += capacity;
  freeSlots_ += capacity;
  bytes_ += bytesOf(capacity);
  return slab;
}

template <typename T>
typename SlabPool<T>::Slot* SlabPool<T>::takeSlot(Slab* slab) noexcept {
  Slot* slot = slab->free;
  slab->free = slot->nextFree;
  slot->slab = slab;
  ++slab->used;
  --freeSlots_;
  return slot;
}

template <typename T>
T* SlabPool<T>::allocate() noexcept {
  Slab* slab;
  if (partialMask_ != 0) {
    slab = partial_[31 - __builtin_clz(partialMask_)];
    unfile(slab);
  } else {
    slab = newSlab();
    if (slab == nullptr) {
      return nullptr;
    }
  }
  Slot* slot = takeSlot(slab);
  file(slab);
  return new (slot->object) T;
}

template <typename T>
void SlabPool<T>::freeSlab(Slab* slab) noexcept {
  --slabs_;
  slots_ -= slab->capacity;
  freeSlots_ -= slab->capacity - slab->used;
  bytes_ -= bytesOf(slab->capacity);
  release_(slab);
}

template <typename T>
void SlabPool<T>::free(T* object) noexcept {
  Slot* slot = slotOf(object);
  Slab* slab = slot->slab;
  object->~T();
  unfile(slab);
  slot->slab = nullptr;
  slot->nextFree = slab->free;
  slab->free = slot;
  --slab->used;
  ++freeSlots_;
  if (slab->used == 0) {
    freeSlab(slab);
    return;
  }
  file(slab);
}

template <typename T>
void SlabPool<T>::freeAll() noexcept {
  auto freeList = [this](Slab* slab) {
    while (slab != nullptr) {
      Slab* next = slab->next;
      freeSlab(slab);
      slab = next;
    }
  };
  freeList(full_);
  full_ = nullptr;
  for (Slab*& head : partial_) {
    freeList(head);
    head = nullptr;
  }
  partialMask_ = 0;
}

template <typename T>
template <typename Moved>
void SlabPool<T>::compact(Moved moved) noexcept {
  // The emptiest slab has at most kMostPerSlab - 1 objects, and the others
  // more than kFreeSlotsKept - kMostPerSlab = kMostPerSlab free slots, so
  // every object finds a slot without a new slab.
  Slab* emptiest = partial_[__builtin_ctz(partialMask_)];
  unfile(emptiest);
  for (std::uint32_t i = 0; i < emptiest->capacity; ++i) {
    Slot& from = emptiest->slots()[i];
    if (from.slab == nullptr) {
      continue;
    }
    Slab* to = partial_[31 - __builtin_clz(partialMask_)];
    unfile(to);
    Slot* slot = takeSlot(to);
    file(to);
    T* copy = new (slot->object) T(*objectIn(&from));
    moved(objectIn(&from), copy);
    objectIn(&from)->~T();
  }
  // Its slots are still counted as used; freeing the slab forgets them.
  freeSlots_ += emptiest->used;
  emptiest->used = 0;
  freeSlab(emptiest);
}

template <typename T>
const char* SlabPool<T>::checkSlab(const Slab* slab, std::uint32_t& used,
                                   std::uint32_t& slots) const noexcept {
  if (slab->capacity < kFewestPerSlab || slab->capacity > kMostPerSlab || slab->used == 0) {
    return "a slab has an impossible size or no object";
  }
  std::uint32_t inUse = 0;
  for (std::uint32_t i = 0; i < slab->capacity; ++i) {
    const Slab* owner = slab->slots()[i].slab;
    if (owner != nullptr && owner != slab) {
      return "a slot names another slab as its own";
    }
    inUse += owner != nullptr;
  }
  std::uint32_t free = 0;
  for (const Slot* slot = slab->free; slot != nullptr; slot = slot->nextFree) {
    if (slot < slab->slots() || slot >= slab->slots() + slab->capacity || slot->slab != nullptr ||
        ++free > slab->capacity) {
      return "a slab's free list holds a slot that is not one of its free ones";
    }
  }
  if (inUse != slab->used || free != slab->capacity - slab->used) {
    return "a slab's count of objects is not its slots in use";
  }
  used += inUse;
  slots += slab->capacity;
  return nullptr;
}

template <typename T>
const char* SlabPool<T>::brokenRule() const noexcept {
  std::uint32_t used = 0;
  std::uint32_t slots = 0;
  std::uint32_t slabs = 0;
  size_t bytes = 0;
  auto checkList = [&](const Slab* head, bool full, std::uint32_t count) -> const char* {
    const Slab* prev = nullptr;
    for (const Slab* slab = head; slab != nullptr; prev = slab, slab = slab->next) {
      if (slab->prev != prev || ++slabs > slabs_) {
        return "the slabs' lists are not linked both ways";
      }
      if (const char* broken = checkSlab(slab, used, slots)) {
        return broken;
      }
      if (full ? slab->used != slab->capacity : slab->used != count || count == slab->capacity) {
        return "a slab is in the wrong list for the slots it uses";
      }
      bytes += bytesOf(slab->capacity);
    }
    return nullptr;
  };
  if (const char* broken = checkList(full_, true, 0)) {
    return broken;
  }
  for (std::uint32_t i = 0; i < kMostPerSlab; ++i) {
    if ((partial_[i] != nullptr) != ((partialMask_ >> i & 1u) != 0) || (i == 0 && partial_[0])) {
      return "the mask of partly used slabs is not the lists that have one";
    }
    if (const char* broken = checkList(partial_[i], false, i)) {
      return broken;
    }
  }
  if (slabs != slabs_ || slots != slots_ || slots - used != freeSlots_ || bytes != bytes_) {
    return "the slabs counted are not the slabs in the lists";
  }
  if (compactionDue()) {
    return "more slots are free than compaction leaves";
  }
  return nullptr;
}

}  // namespace prioq

#endif  // PRIOQ_QUEUE_SLAB_POOL_H_
