#include "platform/utf8_prefix.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Utf8PrefixTest, CutsBeforeACharacterNeverInsideOne) {
  const struct {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"汉字", 6, "汉字"},
      {"汉字", 5, "汉"},  // the second character's three bytes do not fit
      {"汉字", 4, "汉"},
      {"汉字", 3, "汉"},
      {"汉字", 2, ""},
      {"a😀b", 4, "a"},   // a four-byte character
      {"a😀b", 5, "a😀"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Prefix(c.text, c.max), c.expected) << c.text << " " << c.max;
}

}  // namespace
}  // namespace velmora
