// Where a unit's heap blocks go once nothing uses them: to an owner that
// frees them after the queue's lock, or, with none (a unit tested on its
// own), back to the heap at once.
//
// Why after the lock: a free can cost milliseconds. When the blocks below
// it are free already, glibc gives the top of its heap back to the system
// with the block, ten megabytes or so at a time once large tables have
// come and gone, and a queue draining a million entries saw single frees
// of a 392-byte node take 2-3 ms that way.

#ifndef PRIOQ_QUEUE_BLOCK_RELEASE_H_
#define PRIOQ_QUEUE_BLOCK_RELEASE_H_

#include "platform/allocate.h"

namespace prioq {

class BlockRelease {
 public:
  // Takes `block` for `owner`, to be freed later.
  using Take = void (*)(void* owner, void* block) noexcept;

  constexpr BlockRelease() noexcept = default;
  constexpr BlockRelease(Take take, void* owner) noexcept : take_(take), owner_(owner) {}

  void operator()(void* block) const noexcept {
    if (take_ != nullptr) {
      take_(owner_, block);
    } else {
      platform::FreeBlock(block);
    }
  }

 private:
  Take take_ = nullptr;
  void* owner_ = nullptr;
};

}  // namespace prioq

#endif  // PRIOQ_QUEUE_BLOCK_RELEASE_H_
