// Free slots of the entry storage are poisoned under AddressSanitizer, so
// that a use of an entry after its removal is reported as one. Elsewhere
// these do nothing.

#ifndef PRIOQ_QUEUE_POISON_H_
#define PRIOQ_QUEUE_POISON_H_

#include <stddef.h>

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

inline void PoisonMemory([[maybe_unused]] const void* memory,
                         [[maybe_unused]] size_t bytes) noexcept {
#if defined(PRIOQ_POISON_FREE_SLOTS)
  ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
}

inline void UnpoisonMemory([[maybe_unused]] const void* memory,
                           [[maybe_unused]] size_t bytes) noexcept {
#if defined(PRIOQ_POISON_FREE_SLOTS)
  ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
}

}  // namespace prioq

#endif  // PRIOQ_QUEUE_POISON_H_
