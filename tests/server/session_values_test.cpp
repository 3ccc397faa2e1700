// Session values written as text and read back, and the turns the requests of one session take.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/error.h"
#include "server/sessions/session_turns.h"
#include "server/sessions/session_values.h"

namespace velmora {
namespace {

// Exact equality, arrays by their items (Variant's own == compares arrays by identity).
bool Same(const Variant& a, const Variant& b) {
  // Settles the kind before any value is read: an int16_t 7 and an int32_t 7 count as different,
  // and the dereference of b.As<double>() below relies on both sides being doubles.
  if (a.type() != b.type()) return false;
  if (a.IsArray()) {
    if (a.Array().size() != b.Array().size()) return false;
    for (size_t i = 0; i < a.Array().size(); ++i) {
      if (!Same(a.Array()[i], b.Array()[i])) return false;
    }
    return true;
  }
  // Doubles need their own rule because NaN never equals itself and -0.0 == 0.0 holds. Two NaNs
  // pass here, and the sign bit tells the zeros apart.
  if (const double* d = a.As<double>()) {
    const double e = *b.As<double>();
    if (std::isnan(*d)) return std::isnan(e);
    return *d == e && std::signbit(*d) == std::signbit(e);
  }
  return a == b;
}

TEST(SessionValues, EveryKindOfValueComesBackExactly) {
  const std::string kInvalidUtf8 = "\xff\xfe gb2312 \xc4\xe3";
  // The explicit length 3 keeps the bytes after the NUL; built from the bare literal, the string
  // would end at "a".
  const std::string kWithNul("a\0b", 3);
  struct Case {
    const char* name;
    Variant value;
  } cases[] = {
      {"empty", Variant()},
      {"null", Variant::Null()},
      {"true", Variant(true)},
      {"false", Variant(false)},
      {"integer", Variant(int16_t{-32768})},
      {"long", Variant(int32_t{2147483647})},
      {"double", Variant(0.1 + 0.2)},
      {"negative zero", Variant(-0.0)},
      {"infinity", Variant(std::numeric_limits<double>::infinity())},
      {"nan", Variant(std::numeric_limits<double>::quiet_NaN())},
      {"currency", Variant(Money::FromUnits(-123456789012345))},
      {"date", Variant(DateTime::FromCivil(2026, 2, 28, 23, 59, 59))},
      {"early date", Variant(DateTime::FromCivil(1899, 12, 30))},
      {"text", Variant("UserName")},
      {"empty text", Variant("")},
      {"chinese", Variant("\xe4\xbc\x9a\xe5\x91\x98 anna")},
      {"separators inside", Variant("s5:xx;n3;a2;E")},
      {"invalid utf-8", Variant(kInvalidUtf8)},
      {"nul", Variant(kWithNul)},
      {"array", Variant::FromArray({Variant(int32_t{1}), Variant("two"), Variant::Null()})},
      {"empty array", Variant::FromArray({})},
      {"nested", Variant::FromArray({Variant::FromArray({Variant(true), Variant(kInvalidUtf8)}), Variant()})},
  };
  // Collects every case for the second pass, which writes them as one text.
  SessionValues all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionValues one = {{c.name, c.value}};
    const std::string text = WriteSessionValues(one);
    // Holds for the "nul" case too, so a NUL inside a value must be written in some other form.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    SessionValues back = ReadSessionValues(text);
    // Stops the test here on a wrong count, since back[0] would otherwise read past the end.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].first, c.name);
    EXPECT_TRUE(Same(back[0].second, c.value)) << text;
    all.emplace_back(c.name, c.value);
  }
  // All at once, keys in their spelling and order, also keys that are no valid UTF-8.
  all.emplace_back(kInvalidUtf8, Variant("key"));
  all.emplace_back("MixedCase", Variant(int16_t{7}));
  SessionValues back = ReadSessionValues(WriteSessionValues(all));
  ASSERT_EQ(back.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].first);
    EXPECT_EQ(back[i].first, all[i].first);
    EXPECT_TRUE(Same(back[i].second, all[i].second));
  }
  // No values still make a text that reads back as none, whereas the empty string is refused as
  // damaged in the next test.
  EXPECT_TRUE(ReadSessionValues(WriteSessionValues({})).empty());
}

TEST(SessionValues, ObjectsAndDamagedTextAreRefused) {
  // The pointer is null, yet the value is refused: its kind decides, not whether an object is
  // behind it.
  EXPECT_THROW(WriteSessionValues({{"o", Variant(std::shared_ptr<Dispatch>())}}), Error);
  const std::string good = WriteSessionValues({{"k", Variant("value")}, {"n", Variant(int32_t{5})}});
  // Each text breaks one rule. Among them, one character is missing or one too many follows, s99
  // announces 99 bytes where one is left, 99999 does not fit 16 bits, and a999999 promises items
  // that never come.
  for (const std::string& damaged : {std::string(""), std::string("2:n0;"), good.substr(0, good.size() - 1),
                                     good + "E", std::string("1:n1;s1:kq"), std::string("1:n1;s99:k"),
                                     std::string("1:n1;s1:ki99999;"), std::string("1:n1;s1:kx1:zz"),
                                     std::string("1:n1;s1:ka999999;"), std::string("1:n1;s1:kd12")}) {
    SCOPED_TRACE(damaged);
    EXPECT_THROW(ReadSessionValues(damaged), Error);
  }
  // Arrays nested deeper than any page makes are refused both ways, never read into a deep stack.
  std::string deep = "1:n1;s1:k";
  // Each "a1;" opens an array whose single item is the next one, so this builds 100000 levels. A
  // reader recursing without a limit could overflow the stack instead of throwing.
  for (int i = 0; i < 100000; ++i) deep += "a1;";
  deep += "E";
  EXPECT_THROW(ReadSessionValues(deep), Error);
}

TEST(SessionTurns, OneRequestOfASessionAtATimeInArrivalOrder) {
  // The limit counts waiting requests of one session, not the running one: "a" runs one, queues
  // two, and its fourth gets kLineFull.
  SessionTurns turns(2);
  std::string ran;
  EXPECT_EQ(turns.Enter("a", nullptr), SessionTurns::kRunNow);
  EXPECT_EQ(turns.Enter("b", nullptr), SessionTurns::kRunNow);  // another session runs at once
  EXPECT_EQ(turns.Enter("a", [&] { ran += "1"; }), SessionTurns::kWaiting);
  EXPECT_EQ(turns.Enter("a", [&] { ran += "2"; }), SessionTurns::kWaiting);
  // A refused request is not kept: "3" never shows up in ran.
  EXPECT_EQ(turns.Enter("a", [&] { ran += "3"; }), SessionTurns::kLineFull);
  // The two requests waiting for "a" do not add to the count.
  EXPECT_EQ(turns.busy(), 2u);

  // Finish only hands back the next request's callback, and the caller runs it. That request then
  // holds the turn, so it needs a Finish of its own.
  auto next = turns.Finish("a");
  ASSERT_TRUE(next);
  next();
  next = turns.Finish("a");
  ASSERT_TRUE(next);
  next();
  EXPECT_EQ(ran, "12");
  EXPECT_FALSE(turns.Finish("a"));  // the line is empty: the session is free again
  EXPECT_EQ(turns.Enter("a", nullptr), SessionTurns::kRunNow);
  EXPECT_FALSE(turns.Finish("b"));
  EXPECT_FALSE(turns.Finish("a"));
  EXPECT_EQ(turns.busy(), 0u);
}

TEST(SessionTurns, SharedRequestsRunTogetherAndTheOthersAloneInArrivalOrder) {
  SessionTurns turns(8);
  std::string ran;
  // The name is captured by value because the returned lambda outlives this call's parameter; ran
  // is shared by reference.
  auto runs = [&](const char* name) { return [&ran, name] { ran += name; }; };
  EXPECT_EQ(turns.Enter("a", nullptr, true), SessionTurns::kRunNow);
  EXPECT_EQ(turns.Enter("a", nullptr, true), SessionTurns::kRunNow);  // beside the first
  EXPECT_EQ(turns.Enter("a", runs("W"), false), SessionTurns::kWaiting);
  // Behind a waiting request that is not shared, shared ones wait too.
  EXPECT_EQ(turns.Enter("a", runs("r"), true), SessionTurns::kWaiting);
  EXPECT_EQ(turns.Enter("a", runs("s"), true), SessionTurns::kWaiting);
  EXPECT_EQ(turns.Enter("a", runs("X"), false), SessionTurns::kWaiting);
  EXPECT_EQ(turns.Enter("a", runs("t"), true), SessionTurns::kWaiting);

  EXPECT_FALSE(turns.Finish("a"));  // one shared request still runs
  auto next = turns.Finish("a");
  ASSERT_TRUE(next);
  next();
  EXPECT_EQ(ran, "W");
  // One callback starts r and s together. The batch ends at X, so t is not pulled forward past it.
  next = turns.Finish("a");  // W ends: both shared requests behind it start
  ASSERT_TRUE(next);
  next();
  EXPECT_EQ(ran, "Wrs");
  // Although only shared requests are running now, u has to queue; otherwise a steady flow of
  // shared requests could hold X back forever.
  EXPECT_EQ(turns.Enter("a", runs("u"), true), SessionTurns::kWaiting) << "X waits: u comes after it";
  // r and s each need a Finish, and only the second one releases X.
  EXPECT_FALSE(turns.Finish("a"));
  next = turns.Finish("a");
  ASSERT_TRUE(next);
  next();
  EXPECT_EQ(ran, "WrsX");
  // t and u start together although u arrived later, because no unshared request stands between
  // them.
  next = turns.Finish("a");
  ASSERT_TRUE(next);
  next();
  EXPECT_EQ(ran, "WrsXtu");
  EXPECT_FALSE(turns.Finish("a"));
  EXPECT_FALSE(turns.Finish("a"));
  EXPECT_EQ(turns.busy(), 0u);
  // A request that is not shared waits for a shared one too.
  EXPECT_EQ(turns.Enter("b", nullptr, true), SessionTurns::kRunNow);
  EXPECT_EQ(turns.Enter("b", nullptr, false), SessionTurns::kWaiting);
}

}  // namespace
}  // namespace velmora
