/*
 * Checks that Variant, Money and DateTime convert values as expected, with literals as input and
 * exact text, numbers or errors as the result. Variant turns what it holds into integers, currency
 * or text and throws Error when it cannot, while the Parse functions of Money and DateTime report
 * unreadable text by an empty result. Where many inputs share one rule, a table of cases is walked
 * in a loop. The tests share no state, so their order does not matter.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace velmora {
namespace {

struct IntegerCase {
  Variant input;
  int expected;      // when error == 0
  int32_t error;     // expected error number, 0 for none
};

TEST(Variant, ToIntegerFollowsTheHostRules) {
  const IntegerCase cases[] = {
      {Variant(), 0, 0},                      // Empty counts as 0
      {Variant("12"), 12, 0},
      {Variant("  -7 "), -7, 0},
      {Variant("2.5"), 2, 0},                 // halves to even
      {Variant("3.5"), 4, 0},
      {Variant("-2.5"), -2, 0},
      {Variant(2.5), 2, 0},
      {Variant("1e2"), 100, 0},
      {Variant(true), -1, 0},
      {Variant("32767"), 32767, 0},
      {Variant("-32768"), -32768, 0},
      {Variant("32768"), 0, err::kOverflow},
      {Variant("-32768.6"), 0, err::kOverflow},
      {Variant(""), 0, err::kTypeMismatch},   // blank text is an error, unlike Empty
      {Variant("   "), 0, err::kTypeMismatch},
      {Variant("12abc"), 0, err::kTypeMismatch},
      {Variant("0x10"), 0, err::kTypeMismatch},
      {Variant::Null(), 0, err::kInvalidUseOfNull},
  };
  for (const IntegerCase& c : cases) {
    // Only text is shown by its content: ToText throws on Null, so other values are named by their
    // type number.
    SCOPED_TRACE(c.input.IsText() ? "text '" + c.input.ToText() + "'" : "type " + std::to_string(int(c.input.type())));
    if (c.error == 0) {
      EXPECT_EQ(c.input.ToInteger(), c.expected);
    } else {
      // The number is compared in a catch block because a plain EXPECT_THROW would also accept an
      // overflow where a type mismatch is due.
      try {
        c.input.ToInteger();
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), c.error);
      }
    }
  }
}

TEST(Variant, ToLongRangeAndRounding) {
  EXPECT_EQ(Variant("2147483647").ToLong(), 2147483647);
  // 40000 lies above 32767, the highest value the ToInteger cases accept, so it needs the wider
  // range.
  EXPECT_EQ(Variant("40000").ToLong(), 40000);
  EXPECT_EQ(Variant("0.5").ToLong(), 0);
  EXPECT_EQ(Variant("1.5").ToLong(), 2);
  EXPECT_THROW(Variant("2147483648").ToLong(), Error);
  EXPECT_THROW(Variant("").ToLong(), Error);
}

TEST(Variant, TextForms) {
  EXPECT_EQ(Variant().ToText(), "");
  EXPECT_EQ(Variant(true).ToText(), "True");
  EXPECT_EQ(Variant(int16_t{-3}).ToText(), "-3");
  // As a double the sum is 0.30000000000000004; the text form must round the last digits away.
  EXPECT_EQ(Variant(0.1 + 0.2).ToText(), "0.3");
  EXPECT_EQ(Variant(1e20).ToText(), "1E+20");
  EXPECT_EQ(Variant(Money::Parse("12.50").value()).ToText(), "12.5");
  EXPECT_EQ(Variant(DateTime::FromCivil(2026, 3, 4, 5, 6, 7)).ToText(), "2026-03-04 05:06:07");
  EXPECT_EQ(Variant(DateTime::FromCivil(2026, 3, 4)).ToText(), "2026-03-04");
  EXPECT_THROW(Variant::Null().ToText(), Error);
  EXPECT_EQ(Variant::Null().TextOrEmpty(), "");
}

TEST(Variant, CurrencyIsExact) {
  Money sum = Variant("0.10").ToCurrency() + Variant("0.20").ToCurrency();
  EXPECT_EQ(sum, Money::Parse("0.3").value());
  // units() counts ten-thousandths, so 5 gives 5 * 10000 = 50000.
  EXPECT_EQ(Variant(int32_t{5}).ToCurrency().units(), 50000);
  EXPECT_THROW(Variant("ten").ToCurrency(), Error);
}

TEST(Variant, ArraysAreShared) {
  Variant a = Variant::FromArray({Variant("x"), Variant(int16_t{1})});
  // The copy refers to the same elements, so writing through b changes what a returns.
  Variant b = a;
  b.MutableArray()[0] = Variant("y");
  EXPECT_EQ(a.Array()[0].ToText(), "y");
  EXPECT_THROW(Variant("x").Array(), Error);
}

TEST(Money, ParseAndFormat) {
  // Parsing keeps four decimals and rounds halves to even: 1.00005 becomes 1.0000 and 1.00015
  // becomes 1.0002. ToFixed2 rounds halves away from zero instead: 12.345 gives 12.35 and -0.005
  // gives -0.01.
  struct Case {
    const char* text;
    const char* shortest;  // nullptr: refused
    const char* fixed2;
  } cases[] = {
      {"0", "0", "0.00"},         {"12.345", "12.345", "12.35"}, {"-0.005", "-0.005", "-0.01"},
      {"1.00005", "1", "1.00"},   {"1.00015", "1.0002", "1.00"}, {" 7 ", "7", "7.00"},
      {"abc", nullptr, nullptr},  {"", nullptr, nullptr},        {"1.2.3", nullptr, nullptr},
      {"99999999999999999999", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = Money::Parse(c.text);
    if (!c.shortest) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->ToString(), c.shortest);
    EXPECT_EQ(m->ToFixed2(), c.fixed2);
  }
}

TEST(DateTime, ParseFormatAndDayCounting) {
  auto d = DateTime::Parse("2026-2-28 23:59:59");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ToSqlText(), "2026-02-28 23:59:59");
  // Days are counted by calendar date, not by elapsed time: these two moments are one second apart
  // and still give 1.
  EXPECT_EQ(d->DaysUntil(DateTime::FromCivil(2026, 3, 1)), 1);
  EXPECT_EQ(DateTime::FromCivil(2024, 2, 28).AddDays(1).ToString(), "2024-02-29");
  EXPECT_EQ(DateTime::FromCivil(1999, 12, 31).DaysUntil(DateTime::FromCivil(1999, 12, 1)), -30);
  EXPECT_EQ(DateTime::FromCivil(1899, 12, 30, 6).ToSqlText(), "1899-12-30 06:00:00");
  EXPECT_FALSE(DateTime::Parse("2026-02-30"));
  EXPECT_FALSE(DateTime::Parse("yesterday"));
  EXPECT_FALSE(DateTime::Parse("2026-01-01 25:00"));
  EXPECT_EQ(DateTime::FromCivil(1994, 11, 6, 8, 49, 37).ToHttpDate(), "Sun, 06 Nov 1994 08:49:37 GMT");
}

}  // namespace
}  // namespace velmora
