#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::ThrownError;
using platform_test::ThrownNumber;

TEST(CodePage, NamesMapToConversionAndHttpCharset) {
  struct Case {
    const char* name;
    const char* charset;
    bool utf8;
  };
  // Different spellings meet in one charset: "GBK" and "CP936" both give "gbk", while "UTF-8",
  // "utf8" and "65001" all give "utf-8". Upper and lower case make no difference to the lookup.
  const Case cases[] = {
      {"GB2312", "gb2312", false},   {"gb2312", "gb2312", false}, {"GBK", "gbk", false},
      {"gb18030", "gb18030", false}, {"CP936", "gbk", false},     {"UTF-8", "utf-8", true},
      {"utf8", "utf-8", true},       {"65001", "utf-8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePage cp = CodePage::FromName(c.name);
    // name() keeps the spelling that was passed in; only charset() is normalised. "CP936"
    // therefore stays "CP936" although its charset is "gbk".
    EXPECT_EQ(cp.name(), c.name);
    EXPECT_EQ(cp.charset(), c.charset);
    EXPECT_EQ(cp.IsUtf8(), c.utf8);
  }
  // A CodePage made without a name stands for GB2312.
  EXPECT_EQ(CodePage().charset(), "gb2312");
}

TEST(CodePage, Gb2312EncodesAsGb18030WithoutLoss) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"\u2468", "\xA2\xE1"},                // the placeholder character
      {"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},  // two common characters
      {"abc <%=x%>\r\n", "abc <%=x%>\r\n"},  // ASCII unchanged
      {"\u20AC", "\xA2\xE3"},                // outside GB2312, kept by the superset
      {"\U0001F600", "\x94\x39\xFC\x36"},    // outside the BMP: four-byte form
      {"", ""},
  };
  // All three names must give the same bytes, and each row is checked in both directions, so
  // nothing may be lost on the way out or back.
  for (const char* name : {"GB2312", "gbk", "GB18030"}) {
    const CodePage cp = CodePage::FromName(name);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " / " + c.text);
      EXPECT_EQ(cp.Encode(c.text), c.bytes);
      EXPECT_EQ(cp.Decode(c.bytes), c.text);
    }
  }
}

// Browsers send the fields of a GB2312 page in Windows code page 936, whose single byte 0x80 is "€".
TEST(CodePage, ChineseCodePagesReadTheEuroSignBrowsersSend) {
  // The euro byte has to be recognised while walking character by character. Replacing each 0x80
  // beforehand would break 81 80, which is the one character U+4E90. In 81 30 81 30 80 the first
  // four bytes are U+0080 and only the fifth is the euro sign.
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"\x80", "\u20AC"},
      {"10\x80 \xD6\xD0", "10\u20AC \u4E2D"},
      {"\x81\x80", "\u4E90"},            // 0x80 trailing a lead byte belongs to that character
      {"\x81\x30\x81\x30\x80", "\u0080\u20AC"},  // after a four-byte character
  };
  for (const char* name : {"GB2312", "936", "gbk"}) {
    const CodePage cp = CodePage::FromName(name);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " / " + c.text);
      EXPECT_EQ(cp.Decode(c.bytes), c.text);
    }
  }
}

TEST(CodePage, InvalidBytesAreErrorsNamingTheOffset) {
  const CodePage gb = CodePage::FromName("GB2312");
  // Both strings go wrong at the third byte, which is offset 2 counted from zero. FF cannot start
  // a character, and D6 is a lead byte with nothing after it, so the input ends inside a
  // character.
  for (const std::string& bytes : {std::string("ab\xFF"), std::string("ab\xD6")}) {
    SCOPED_TRACE(bytes);
    std::optional<Error> e = ThrownError([&] { gb.Decode(bytes); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), err::kTypeMismatch);
    EXPECT_NE(e->description().find("byte 2"), std::string::npos) << e->description();
  }
  // Text inside is UTF-8: broken UTF-8 cannot be encoded, and UTF-8 input is checked too.
  EXPECT_EQ(ThrownNumber([&] { gb.Encode("ok\xC3"); }), err::kTypeMismatch);
  // C3 announces a two-byte sequence, but 28 is not a continuation byte (80 to BF). Decode must
  // notice this even though UTF-8 to UTF-8 needs no conversion.
  EXPECT_EQ(ThrownNumber([] { CodePage::Utf8().Decode("\xC3\x28"); }), err::kTypeMismatch);
  EXPECT_EQ(CodePage::Utf8().Decode("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  EXPECT_EQ(CodePage::FromName("utf-8").Encode("\u2468"), "\u2468");
}

TEST(CodePage, NarrowCodePageRefusesCharactersItLacks) {
  const CodePage latin = CodePage::FromName("1252");
  EXPECT_EQ(latin.Encode("caf\u00E9"), "caf\xE9");
  // Code page 1252 has no byte for U+4E2D. Encode must throw and name the code point, not put a
  // substitute such as "?" in its place.
  std::optional<Error> e = ThrownError([&] { latin.Encode("a\u4E2D"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kTypeMismatch);
  EXPECT_NE(e->description().find("U+4E2D"), std::string::npos) << e->description();
}

// A conversion starts in the initial shift state, also right after one that stopped midway in
// another state (the converters are used again, one after the other).
TEST(CodePage, EveryConversionStartsInTheInitialStateAfterAFailedOne) {
  const CodePage jis = CodePage::FromName("ISO-2022-JP");
  const std::string kanji = jis.Encode("\u65E5\u672C");
  EXPECT_EQ(kanji, "\x1B$BF|K\\\x1B(B");
  for (int round = 0; round < 3; ++round) {
    // The euro sign is not in the code page: the conversion stops after the kanji, in their state.
    std::optional<Error> e = ThrownError([&] { jis.Encode("\u65E5\u20AC"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), err::kTypeMismatch);
    EXPECT_EQ(jis.Encode("A"), "A");
    EXPECT_EQ(jis.Encode("\u65E5\u672C"), kanji);
    EXPECT_EQ(jis.Decode("\x1B$BF|"), "\u65E5");  // ends without shifting back
    EXPECT_EQ(jis.Decode("A"), "A");
  }
}

TEST(CodePage, UnknownNameIsAnError) {
  std::optional<Error> e = ThrownError([] { CodePage::FromName("no-such-code-page"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kTypeMismatch);
  EXPECT_NE(e->description().find("no-such-code-page"), std::string::npos);
}

TEST(IsValidUtf8, AcceptsWellFormedOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The refused rows follow from decoding by hand: C0 AF would give 2F, which fits in one byte; ED
  // A0 80 would give U+D800; F4 90 80 80 would give 110000 hex, one past the last code point.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xE2\x91\xA8", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x91", false},          // cut short
      {"\x80", false},              // stray continuation
      {"\xA2\xE1", false},          // GB bytes are not UTF-8
  };
  for (const Case& c : cases) {
    // PrintToString escapes the bytes, so a malformed row does not put raw broken UTF-8 into the
    // test output.
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace velmora
