// Quoting of values placed in generated scripts, and the names that become paths.
#include <gtest/gtest.h>

#include "generator/folder_names.h"
#include "generator/generator_text.h"
#include "platform/error.h"

namespace velmora::generator {
namespace {

// Pins how values are rewritten before they are placed in JavaScript strings, VBScript strings and
// ASP page text, and which names are accepted as folders or pages. The tests share no state: each
// one passes literal inputs to functions and compares the results. Tables are walked with a trace
// of the input, so a failure names its row. Ordinary text has to come through unchanged, which
// many rows check beside the escaped ones.
TEST(GeneratorText, ScriptStringsStayValidAndOrdinaryTextStaysUnchanged) {
  struct Case {
    std::string_view value;
    // Only the quote that encloses the string is escaped: say "hi" stays as it is inside single
    // quotes and gets backslashes inside double quotes.
    char quote;
    std::string_view expected;
  } cases[] = {
      {"公司简介", '\'', "公司简介"},
      {"News & Events", '\'', "News & Events"},
      {"Tom's", '\'', "Tom\\'s"},
      {"C:\\dir", '\'', "C:\\\\dir"},
      {"say \"hi\"", '\'', "say \"hi\""},
      {"say \"hi\"", '"', "say \\\"hi\\\""},
      {"two\r\nlines", '\'', "two\\r\\nlines"},
      {"a\u2028b", '\'', "a\\u2028b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    EXPECT_EQ(JsStringText(c.value, c.quote), c.expected);
  }
}

// A VBScript string literal writes a quote as two and cannot run over a line end, so \r and \n are
// dropped: "a\r\nb\rc\nd" becomes abcd.
TEST(GeneratorText, VbsStringsDoubleQuotesAndDropLineEnds) {
  EXPECT_EQ(VbsStringText("an\"na"), "an\"\"na");
  EXPECT_EQ(VbsStringText("a\r\nb\rc\nd"), "abcd");
  EXPECT_EQ(VbsStringText("首页"), "首页");
}

// ASP ends a script block at %> even inside a string literal. The pair is therefore cut into two
// literals joined with &, so 50%> is written as 50%" & "> and still evaluates to 50%>. With a
// space between, as in "100% > 5", there is nothing to cut.
TEST(GeneratorText, VbsStringsSplitTheScriptCloser) {
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"50%>", "50%\" & \">"},
      {"%>%>", "%\" & \">%\" & \">"},
      {"%\r\n>", "%\" & \">"},  // line ends go first, so they cannot hide the closer
      {"100% > 5", "100% > 5"},
      {"<% x", "<% x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(VbsStringText(c.value), c.written);
  }
}

// The opening < of <% and of an include comment becomes an entity, while plain tags and comments
// stay. A value's edges count too: a final < could join a % that follows it, and a leading % or #
// could complete an opener that stands before the value, so these are escaped as well.
TEST(GeneratorText, PageTextNeverOpensScriptOrIncludes) {
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"<% Session(\"UserCode\")=6 %>", "&lt;% Session(\"UserCode\")=6 %>"},
      {"a<%=1%>b", "a&lt;%=1%>b"},
      {"<!--#include virtual=\"/conn.asp\"-->", "&lt;!--#include virtual=\"/conn.asp\"-->"},
      {"<!--  #INCLUDE file=\"x\"-->", "&lt;!--  #INCLUDE file=\"x\"-->"},
      // the edges, where a value meets the page's text or the next value
      {"end<", "end&lt;"},
      {"end<!--", "end&lt;!--"},
      {"end<!-", "end&lt;!-"},
      {"%> x", "&#37;> x"},
      {"  #include", "  &#35;include"},
      // ordinary values stay as they are
      {"<img src='images/logo.gif' border=0>", "<img src='images/logo.gif' border=0>"},
      {"<!-- note --> 100% & more", "<!-- note --> 100% & more"},
      {"版权所有 安娜花店 #1", "版权所有 安娜花店 #1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(AspPageText(c.value), c.written);
  }
  // The extension is matched in any case and needs its dot, so "asp" alone is not a page name.
  EXPECT_TRUE(IsAspPageName("/w/home/anna/sitemap.ASP"));
  EXPECT_FALSE(IsAspPageName("/w/home/anna/index.htm"));
  EXPECT_FALSE(IsAspPageName("asp"));
}

// Trimming takes off spaces but not tabs, and a Null gives empty text.
TEST(GeneratorText, TrimRemovesSpacesOnlyAndReplaceAllIsExact) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimmedText(Variant::Null()), "");
  EXPECT_EQ(TrimmedText(Variant(int32_t{12})), "12");
  // The search respects case, so the marker with a capital L survives between the two that are
  // replaced.
  EXPECT_EQ(ReplaceAll("\u2468logo\u2468 \u2468Logo\u2468 \u2468logo\u2468", "\u2468logo\u2468", "L"),
            "L \u2468Logo\u2468 L");
  // A replacement holding the searched text is not searched again.
  EXPECT_EQ(ReplaceAll("aXa", "a", "aa"), "aaXaa");
}

// Compares three checks of differing strictness on the same names. "a/b" is refused as a folder
// and as a plain page but accepted as a page inside the folder, whereas "../x.htm" is refused by
// all three.
TEST(FolderNames, NamesThatWouldLeaveTheirFolderAreRefused) {
  struct Case {
    std::string_view name;
    bool folder;
    bool plain_page;
    bool inside;
  } cases[] = {
      {"anna", true, true, true},
      {"anna_Eng", true, true, true},
      {"", false, false, false},
      {".", false, true, true},
      {"..", false, false, false},
      {"/", false, false, false},
      {"\\", false, false, false},
      {"a/b", false, false, true},
      {"a\\b", false, false, true},
      {"../x.htm", false, false, false},
      {"/etc/passwd", false, false, false},
      {"c:x.htm", true, true, false},
      {"http://example.com/", false, false, false},
      {"about.htm", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(IsFolderName(c.name), c.folder);
    EXPECT_EQ(IsPlainPageName(c.name), c.plain_page);
    EXPECT_EQ(IsPageInsideFolder(c.name), c.inside);
  }
  // The throwing form refuses ".." just as IsFolderName does; the first argument is a label for
  // the name.
  EXPECT_THROW(RequireFolderName("Member name", ".."), Error);
  EXPECT_NO_THROW(RequireFolderName("Member name", "anna"));
}

}  // namespace
}  // namespace velmora::generator
