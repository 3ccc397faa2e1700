/*
 * Checks the regular expression object both through its C++ methods and by name, as page scripts
 * use it. Pattern and flags are set first and apply to the calls that follow. Matches come back in
 * text order, with byte offsets in C++ and character offsets for scripts.
 */
#include "platform/reg_exp.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::ThrownError;
using platform_test::ThrownNumber;

std::vector<std::string> Values(const std::vector<RegExpMatch>& matches) {
  std::vector<std::string> out;
  for (const RegExpMatch& m : matches) out.push_back(m.value);
  return out;
}

TEST(RegExp, SettingLookupFindsEveryMatchInTextOrder) {
  const std::string text =
      "<%\r\nstrSQLServer=\"db1\"\r\n' STRSQLSERVER=\"old\" \r\nstrsqlserver=\"\"\r\nstrSQLUser=\"sa\"\r\n%>";
  RegExp re;
  re.SetIgnoreCase(true);
  re.SetGlobal(true);
  // \S* may match nothing, so the empty setting is found too. The line behind the apostrophe also
  // counts, because the pattern knows nothing of script comments.
  re.SetPattern("strSQLServer=\"\\S*\"");
  const std::vector<RegExpMatch> matches = re.Execute(text);
  EXPECT_EQ(Values(matches),
            (std::vector<std::string>{"strSQLServer=\"db1\"", "STRSQLSERVER=\"old\"", "strsqlserver=\"\""}));
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].first_index, text.find("strSQLServer"));
  EXPECT_LT(matches[1].first_index, matches[2].first_index);
}

TEST(RegExp, GlobalAndIgnoreCaseFlags) {
  struct Case {
    bool ignore_case;
    bool global;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {false, false, {"ab1"}},
      {false, true, {"ab1", "ab3"}},
      {true, false, {"ab1"}},
      {true, true, {"ab1", "AB2", "ab3"}},
  };
  // Without Global only the first match is returned. Ignoring case adds AB2, which therefore shows
  // only when both flags are set.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ignore_case=") + (c.ignore_case ? "1" : "0") +
                 " global=" + (c.global ? "1" : "0"));
    RegExp re;
    re.SetPattern("ab\\d");
    re.SetIgnoreCase(c.ignore_case);
    re.SetGlobal(c.global);
    EXPECT_EQ(Values(re.Execute("x ab1 AB2 ab3")), c.values);
  }
}

TEST(RegExp, MatchesCharactersOfUtf8Text) {
  RegExp re;
  re.SetGlobal(true);
  re.SetPattern("\u4E2D.");  // "." takes one whole character
  const std::string text = "a\u4E2D\u6587b\u4E2Dx";
  const std::vector<RegExpMatch> matches = re.Execute(text);
  EXPECT_EQ(Values(matches), (std::vector<std::string>{"\u4E2D\u6587", "\u4E2Dx"}));
  ASSERT_EQ(matches.size(), 2u);
  // In UTF-8 the a and b take one byte each and the two Chinese characters three each, so the
  // second match starts at 1+3+3+1 = 8.
  EXPECT_EQ(matches[0].first_index, 1u);  // bytes
  EXPECT_EQ(matches[1].first_index, 8u);

  // Scripts count characters.
  Args args{Variant(text)};
  std::shared_ptr<Dispatch> found = re.Invoke("Execute", args).ToObject();
  EXPECT_EQ(found->GetProperty("Count").ToLong(), 2);
  Args second{Variant(int32_t{1})};
  std::shared_ptr<Dispatch> match = found->Invoke("Item", second).ToObject();
  EXPECT_EQ(match->GetProperty("Value").ToText(), "\u4E2Dx");
  // The same match counted in characters has four before it, and its length is 2 although it fills
  // four bytes.
  EXPECT_EQ(match->GetProperty("FirstIndex").ToLong(), 4);
  EXPECT_EQ(match->GetProperty("Length").ToLong(), 2);
}

TEST(RegExp, EmptyMatchesAdvance) {
  RegExp re;
  re.SetGlobal(true);
  re.SetPattern("x*");
  // An empty match must move the search on, or it would never end. The four results are empty
  // before a, xx, empty before b, and empty at the end of the text.
  EXPECT_EQ(Values(re.Execute("axxb")), (std::vector<std::string>{"", "xx", "", ""}));
}

TEST(RegExp, TestAndReplace) {
  RegExp re;
  re.SetPattern("(\\d+)");
  EXPECT_TRUE(re.Test("page 12"));
  EXPECT_FALSE(re.Test("page"));
  // $1 stands for the first group. Without Global only the first number is replaced.
  EXPECT_EQ(re.Replace("1 and 22", "<$1>"), "<1> and 22");
  re.SetGlobal(true);
  EXPECT_EQ(re.Replace("1 and 22", "<$1>"), "<1> and <22>");
}

TEST(RegExp, Errors) {
  RegExp re;
  // Setting a bad pattern raises nothing here; the error appears when the pattern is used, in
  // Execute and in Test alike.
  re.SetPattern("(unclosed");
  std::optional<Error> e = ThrownError([&] { re.Execute("text"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kRegExpSyntax);
  EXPECT_NE(e->description().find("(unclosed"), std::string::npos) << e->description();
  EXPECT_EQ(ThrownNumber([&] { re.Test("text"); }), err::kRegExpSyntax);

  re.SetPattern("a");
  // The byte FF cannot occur in UTF-8, so here the text is at fault and not the pattern.
  EXPECT_EQ(ThrownNumber([&] { re.Execute("bad \xFF"); }), err::kTypeMismatch);
}

TEST(RegExp, PageScriptProperties) {
  RegExp re;
  re.SetProperty("pattern", Variant("B"));
  re.SetProperty("IGNORECASE", Variant(true));
  re.SetProperty("Global", Variant(true));
  EXPECT_EQ(re.GetProperty("Pattern").ToText(), "B");
  EXPECT_EQ(re.GetProperty("IgnoreCase"), Variant(true));
  Args args{Variant("abcb")};
  // The capital B finds both b's only because the two flags set by name took effect.
  EXPECT_EQ(re.Invoke("Execute", args).ToObject()->GetProperty("Count").ToLong(), 2);
  EXPECT_EQ(re.Invoke("test", args), Variant(true));
  Args none;
  EXPECT_EQ(ThrownNumber([&] { re.Invoke("Multiline", none); }), err::kUnknownMember);
}

}  // namespace
}  // namespace velmora
