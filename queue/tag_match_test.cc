// Both ways of comparing tags against a plain loop: every tag equal to the
// wanted one is found, and the only false matches are the kind the header
// allows, on random groups and on those built to trip the word's borrow.

#include "queue/tag_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace prioq {
namespace {

template <typename Way>
class TagMatchTest : public ::testing::Test {};

#if defined(__SSE2__)
using Ways = ::testing::Types<tag_match::Portable, tag_match::Sse2>;
#else
using Ways = ::testing::Types<tag_match::Portable>;
#endif
// Each way named in the test's name.
struct WayName {
  template <typename Way>
  static std::string GetName(int) {
    return std::is_same<Way, tag_match::Portable>::value ? "Portable" : "Sse2";
  }
};
TYPED_TEST_SUITE(TagMatchTest, Ways, WayName);

// Whether `mask` says of the group at `tags` what the header promises: a
// bit at every tag equal to `tag`; none where no tag stands; and for a tag
// that is not, only the portable way's borrow: the tag one off in its
// lowest bit, just above a tag marked as a match.
template <typename Way>
::testing::AssertionResult Agrees(const unsigned char* tags, unsigned char tag,
                                  unsigned long long mask) {
  for (unsigned i = 0; i < 64; ++i) {
    const bool set = (mask >> i & 1) != 0;
    if (i % Way::kBitsPerTag != 0 || i / Way::kBitsPerTag >= Way::kTags) {
      if (set) return ::testing::AssertionFailure() << "bit " << i << " names no tag";
      continue;
    }
    const unsigned at = i / Way::kBitsPerTag;
    if (tags[at] == tag && !set) {
      return ::testing::AssertionFailure() << "tag " << at << " missed";
    }
    if (tags[at] != tag && set) {
      const bool borrow = Way::kBitsPerTag == 8 && at > 0 && tags[at] == (tag ^ 1) &&
                          (mask >> (i - Way::kBitsPerTag) & 1) != 0;
      if (!borrow) return ::testing::AssertionFailure() << "tag " << at << " falsely matched";
    }
  }
  return ::testing::AssertionSuccess();
}

TYPED_TEST(TagMatchTest, FindsEveryMatchAndOnlyTheAllowedFalseOnes) {
  using Way = TypeParam;
  constexpr unsigned kTags = Way::kTags;
  std::mt19937 rng(3);
  std::vector<unsigned char> tags(kTags);
  // Random groups over a small alphabet, so that matches and neighbours
  // one off come often, and over the whole byte.
  for (int round = 0; round < 20000; ++round) {
    const unsigned alphabet = round % 2 == 0 ? 4u : 256u;
    for (unsigned char& t : tags) t = static_cast<unsigned char>(rng() % alphabet);
    const unsigned char tag = static_cast<unsigned char>(rng() % alphabet);
    ASSERT_TRUE(Agrees<Way>(tags.data(), tag, Way::matches(tags.data(), tag))) << round;
  }
  // Groups made to trip a borrow, at the byte's edges.
  for (const int edge : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
    const auto tag = static_cast<unsigned char>(edge);
    const unsigned char off = static_cast<unsigned char>(tag ^ 1);
    const std::vector<std::vector<unsigned char>> shapes = {
        {tag}, {off}, {tag, off}, {tag, off, off, tag}, {off, tag, off, off, off}, {tag, tag}};
    for (const auto& shape : shapes) {
      for (unsigned i = 0; i < kTags; ++i) tags[i] = shape[i % shape.size()];
      SCOPED_TRACE(static_cast<int>(tag));
      ASSERT_TRUE(Agrees<Way>(tags.data(), tag, Way::matches(tags.data(), tag)));
    }
  }
}

TYPED_TEST(TagMatchTest, TheEvenTagsAreTheKeys) {
  using Way = TypeParam;
  std::vector<unsigned char> tags(Way::kTags, 0);
  for (unsigned i = 1; i < Way::kTags; i += 2) tags[i] = 7;  // every value's tag
  EXPECT_EQ(Way::matches(tags.data(), 0) & tag_match::EvenTags<Way>(), tag_match::EvenTags<Way>());
  EXPECT_EQ(Way::matches(tags.data(), 7) & tag_match::EvenTags<Way>(), 0u);
}

}  // namespace
}  // namespace prioq
