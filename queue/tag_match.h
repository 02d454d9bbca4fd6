// Finding one byte among many: the storage's scan of a block's tags
// (entry_store.h) compares a group of them with the wanted tag at once and
// gets back a mask, so that a million entries' tags take a fraction of a
// millisecond. Two ways, each a struct with the same members:
//
//   kTags         the tags one call compares, from `tags` on;
//   kBitsPerTag   how far apart their bits stand in the mask;
//   matches(tags, tag)
//                 bit kBitsPerTag * i set for every tag i equal to `tag`,
//                 and perhaps for some others: a caller reads the entry of
//                 each match and compares its word anyway, so a false one
//                 costs a look and a missed one would be a wrong answer.
//
// Portable compares eight tags in one 64-bit word, on every target;
// Sse2 compares thirty-two with two vector compares, where the target has
// SSE2 (every x86-64; the 32-bit DLLs' targets do not assume it). Native
// is the one the storage uses.

#ifndef PRIOQ_QUEUE_TAG_MATCH_H_
#define PRIOQ_QUEUE_TAG_MATCH_H_

namespace prioq {
namespace tag_match {

struct Portable {
  static constexpr unsigned kTags = 8;
  static constexpr unsigned kBitsPerTag = 8;
  static unsigned long long matches(const unsigned char* tags, unsigned char tag) noexcept {
    // A byte of `x` is zero where a tag matches; subtracting one from each
    // byte sets the top bit of every zero byte, and may set that of a byte
    // of 1 just above a zero one through the borrow: the only false kind.
    constexpr unsigned long long kOnes = 0x0101010101010101ull;
    unsigned long long these;
    __builtin_memcpy(&these, tags, sizeof these);
    const unsigned long long x = these ^ (tag * kOnes);
    return ((x - kOnes) & ~x & (kOnes << 7)) >> 7;
  }
};

#if defined(__SSE2__)
struct Sse2 {
  static constexpr unsigned kTags = 32;
  static constexpr unsigned kBitsPerTag = 1;
  static unsigned long long matches(const unsigned char* tags, unsigned char tag) noexcept {
    typedef char Sixteen __attribute__((vector_size(16)));
    Sixteen low;
    Sixteen high;
    __builtin_memcpy(&low, tags, sizeof low);
    __builtin_memcpy(&high, tags + sizeof low, sizeof high);
    const Sixteen wanted = Sixteen{} + static_cast<char>(tag);
    const unsigned lowBits = static_cast<unsigned>(__builtin_ia32_pmovmskb128(low == wanted));
    const unsigned highBits = static_cast<unsigned>(__builtin_ia32_pmovmskb128(high == wanted));
    return lowBits | static_cast<unsigned long long>(highBits) << 16;
  }
};
using Native = Sse2;
#else
using Native = Portable;
#endif

// The bits of the even tags of a group, where each entry's two tags stand
// side by side and the key's is the first: the mask of a group's keys.
template <typename Way>
constexpr unsigned long long EvenTags() noexcept {
  unsigned long long bits = 0;
  for (unsigned i = 0; i < Way::kTags; i += 2) {
    bits |= 1ull << (i * Way::kBitsPerTag);
  }
  return bits;
}

}  // namespace tag_match
}  // namespace prioq

#endif  // PRIOQ_QUEUE_TAG_MATCH_H_
