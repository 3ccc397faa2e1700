// Quoting of values placed in generated scripts, and the names that become paths.
#include <gtest/gtest.h>

#include "generator/folder_names.h"
#include "generator/generator_text.h"
#include "platform/error.h"

namespace velmora::generator {
namespace {

TEST(GeneratorText, ScriptStringsStayValidAndOrdinaryTextStaysUnchanged) {
  struct Case {
    std::string_view value;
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

TEST(GeneratorText, VbsStringsDoubleQuotesAndDropLineEnds) {
  EXPECT_EQ(VbsStringText("an\"na"), "an\"\"na");
  EXPECT_EQ(VbsStringText("a\r\nb\rc\nd"), "abcd");
  EXPECT_EQ(VbsStringText("首页"), "首页");
}

TEST(GeneratorText, TrimRemovesSpacesOnlyAndReplaceAllIsExact) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimmedText(Variant::Null()), "");
  EXPECT_EQ(TrimmedText(Variant(int32_t{12})), "12");
  EXPECT_EQ(ReplaceAll("\u2468logo\u2468 \u2468Logo\u2468 \u2468logo\u2468", "\u2468logo\u2468", "L"),
            "L \u2468Logo\u2468 L");
  // A replacement holding the searched text is not searched again.
  EXPECT_EQ(ReplaceAll("aXa", "a", "aa"), "aaXaa");
}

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
  EXPECT_THROW(RequireFolderName("Member name", ".."), Error);
  EXPECT_NO_THROW(RequireFolderName("Member name", "anna"));
}

}  // namespace
}  // namespace velmora::generator
