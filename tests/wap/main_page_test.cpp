/*
 * Checks the markup that wap.main writes for a member's class list, and what it does with input it
 * refuses. The tests insert rows through the fixture, request the page with Fetch and compare the
 * response, often cut down by BodyOf, with strings put together by Paragraph. The fixture gives
 * anna a visit counter of 41 and a shown page raises it by one, so an expected count depends on
 * how many fetches ran before it in the same test.
 */
#include <gtest/gtest.h>

#include "tests/wap/wap_fixture.h"

namespace velmora::wap_test {
namespace {

class MainPageTest : public WapSiteTest {
 protected:
  // A paragraph of a class link as main writes it.
  static std::string Paragraph(std::string_view icon, std::string_view link, std::string_view name_refs) {
    // The link argument is just the opening tag; the closing one is added here, so a caller that
    // passed a complete link would get two.
    return "<p align=\"left\"><img alt=\"  \" src=\"" + std::string(icon) + "\" />&nbsp;" +
           std::string(link) + std::string(name_refs) + "</a></p>\r\n";
  }
};

// Rows go in out of order so that insertion order cannot pass for sort order. Sorting is by
// sortid, then id: ids 2 and 3 share sortid 1, 4 and 5 share 2, then come 1, 6 and 7.
TEST_F(MainPageTest, TopLevelShowsEveryKindInSortOrder) {
  // The mark is stored with its ampersand already escaped and must come out the same, not as a
  // doubly escaped reference.
  AddClass(kAnna, 0, 5, "Web", 3, "", "http://example.org/x?a=1&amp;b=2");  // id 1
  AddClass(kAnna, 0, 0, "关于", 1, "/i/a.gif");                             // id 2
  AddClass(kAnna, 0, 1, "News", 1);                                         // id 3 (same sortid, later id)
  AddClass(kAnna, 0, 2, "P", 2);                                            // id 4
  AddClass(kAnna, 0, 3, "G", 2);                                            // id 5
  AddClass(kAnna, 0, 4, "D", 4);                                            // id 6
  AddClass(kAnna, 0, 6, "F", 5);                                            // id 7
  // Sortid 0 would put this row first, so its absence from the output shows that it is dropped and
  // not merely moved.
  AddClass(kAnna, 0, 7, "Hidden", 0);                                       // id 8: kind 7 without children
  AddClass(4, 0, 0, "Bert's", 0);                                           // another member

  Visit v = Fetch("main", Anna());
  ASSERT_FALSE(v.failed) << v.error;
  const std::string site = "http://wap.example.com";
  const std::string params = kAnnaParams;
  // Comparing the whole body also proves that neither the hidden class nor Bert's appears. Type 0
  // carries its name percent-encoded as UTF-8, type 4 dials the dircall of the settings row, and
  // type 6 ends in an empty parentid because the request sent none.
  EXPECT_EQ(
      BodyOf(v.body),
      Paragraph("/i/a.gif",
                "<a href=\"" + site + "/wap/showcontent.asp?" + params +
                    "&amp;id=2&amp;classname=%E5%85%B3%E4%BA%8E\">",
                "&#x5173;&#x4E8E;") +
          Paragraph("",
                    "<a href=\"" + site + "/wap/newslist.asp?" + params + "&amp;id=3&amp;classname=News\">",
                    "&#x4E;&#x65;&#x77;&#x73;") +
          Paragraph("", "<a href=\"" + site + "/wap/productlist.asp?" + params + "&amp;\" title=\"\">",
                    "&#x50;") +
          Paragraph("", "<a href=\"" + site + "/wap/lyb.asp?" + params + "&amp;\" title=\"\">", "&#x47;") +
          Paragraph("", "<a href=\"http://example.org/x?a=1&amp;b=2\" title=\"\">", "&#x57;&#x65;&#x62;") +
          Paragraph("", "<a href=\"wtai://wp/mc;13800138000\" title=\"\">", "&#x44;") +
          Paragraph("", "<a href=\"" + site + "/wap/download.asp?" + params + "&amp;parentid=\" title=\"\">",
                    "&#x46;") +
          "<p>访问量：42</p>");
}

TEST_F(MainPageTest, StoredIconsMarksAndNumbersCannotLeaveTheirAttribute) {
  // Escaping must not double what is already escaped: in "a=1&b=2&amp;c=3" just the bare ampersand
  // changes. A script or data scheme turns the whole link into "#", even behind a leading space,
  // with a tab inside or in mixed case, while the same word later in an address is left alone.
  const struct {
    const char* icon;
    const char* mark;
    const char* icon_written;
    const char* mark_written;
  } cases[] = {
      {"x\" onerror=\"alert(1)", "x\"><script>alert(1)</script>", "x&quot; onerror=&quot;alert(1)",
       "x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a'b&c", "http://example.org/?a=1&b=2&amp;c=3&#39;", "a&#39;b&amp;c",
       "http://example.org/?a=1&amp;b=2&amp;c=3&#39;"},
      {"/i/a.gif", "javascript:alert(1)", "/i/a.gif", "#"},
      {"", " JavaScript:alert(1)", "", "#"},
      {"", "java\tscript:alert(1)", "", "#"},
      {"", "VBScript:x", "", "#"},
      {"", "data:text/html,<script>x</script>", "", "#"},
      {"", "http://example.org/javascript:x", "", "http://example.org/javascript:x"},
      {"", "news.htm?x=javascript:y", "", "news.htm?x=javascript:y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark);
    // Starts the case with an empty list, so a paragraph left by an earlier case cannot satisfy
    // the search.
    inst_.db().Execute("delete from wap_classes");
    AddClass(kAnna, 0, 5, "L", 1, c.icon, c.mark);
    for (const char* accept : {kXhtmlAccept, kWmlAccept}) {
      Visit v = Fetch("main", Anna(), accept);
      ASSERT_FALSE(v.failed) << v.error;
      EXPECT_NE(v.body.find(Paragraph(c.icon_written, "<a href=\"" + std::string(c.mark_written) + "\" title=\"\">",
                                      "&#x4C;")),
                std::string::npos)
          << v.body;
    }
  }
  inst_.db().Execute("delete from wap_classes");
  // A type 4 link takes its number from the settings and not from the class's mark, so this second
  // source of attribute text needs its own check.
  inst_.db().Execute("update wap_setting set dircall=?", {Variant("1\"><script>x</script>")});
  AddClass(kAnna, 0, 4, "D", 1);
  Visit v = Fetch("main", Anna());
  EXPECT_NE(v.body.find("<a href=\"wtai://wp/mc;1&quot;&gt;&lt;script&gt;x&lt;/script&gt;\" title=\"\">"),
            std::string::npos)
      << v.body;
}

// Types 4, 5 and 7 would otherwise dial, leave the site or be hidden. One child is enough to turn
// each into a link to index.asp with its own id as parentid, and the children themselves stay off
// this level.
TEST_F(MainPageTest, ClassWithChildrenLeadsToItsLevelWhateverItsKind) {
  const int64_t dial = AddClass(kAnna, 0, 4, "Dial", 1);
  const int64_t link = AddClass(kAnna, 0, 5, "Link", 2, "", "http://x");
  const int64_t group = AddClass(kAnna, 0, 7, "Group", 3);
  AddClass(kAnna, static_cast<int>(dial), 1, "a");
  AddClass(kAnna, static_cast<int>(link), 1, "b");
  AddClass(kAnna, static_cast<int>(group), 6, "Files");

  Visit v = Fetch("main", Anna());
  const std::string to_level =
      "<a href=\"http://wap.example.com/wap/index.asp?" + std::string(kAnnaParams) + "&amp;parentid=";
  EXPECT_EQ(
      BodyOf(v.body),
      Paragraph("", to_level + std::to_string(dial) + "\" title=\"\">", "&#x44;&#x69;&#x61;&#x6C;") +
          Paragraph("", to_level + std::to_string(link) + "\" title=\"\">", "&#x4C;&#x69;&#x6E;&#x6B;") +
          Paragraph("", to_level + std::to_string(group) + "\" title=\"\">",
                    "&#x47;&#x72;&#x6F;&#x75;&#x70;") +
          "<p>访问量：42</p>");
}

// Builds Top with the children Mid and F, and Mid with its own F. The test makes four fetches,
// which is why the last one shows 45.
TEST_F(MainPageTest, SubLevelsLinkBackUpAndDownloadsCarryTheRequestParent) {
  const int64_t top = AddClass(kAnna, 0, 1, "Top");
  const int64_t middle = AddClass(kAnna, static_cast<int>(top), 1, "Mid");
  AddClass(kAnna, static_cast<int>(middle), 6, "F");
  AddClass(kAnna, static_cast<int>(top), 6, "F");
  const std::string site = "http://wap.example.com/wap/";

  // The level below the top: a back link to parent 0, and the download class carries parentid as received.
  Visit first = Fetch("main", Anna("&parentid=" + std::to_string(top)));
  std::string body = BodyOf(first.body);
  EXPECT_NE(
      body.find("download.asp?" + std::string(kAnnaParams) + "&amp;parentid=" + std::to_string(top) + "\""),
      std::string::npos);
  // Matching the end of the body fixes the place of the back link: after the classes and directly
  // before the counter.
  EXPECT_TRUE(
      body.ends_with("<p align=\"left\"><a href=\"" + site + "index.asp?" + kAnnaParams +
                     "&amp;parentid=0\" title=\"\">&#x8FD4;&#x56DE;&#x4E0A;&#x4E00;&#x7EA7;</a></p>\r\n"
                     "<p>访问量：42</p>"))
      << body;

  // One more level down: back to the middle's parent.
  body = BodyOf(Fetch("main", Anna("&parentid=" + std::to_string(middle))).body);
  // The back link names the parent of the requested class, here Top's id, and not the requested
  // class itself.
  EXPECT_NE(body.find("index.asp?" + std::string(kAnnaParams) + "&amp;parentid=" + std::to_string(top) +
                      "\" title=\"\">&#x8FD4;"),
            std::string::npos);

  // Reached through a back link: parentid=0 is the top level, which has no back link.
  body = BodyOf(Fetch("main", Anna("&parentid=0")).body);
  EXPECT_EQ(body.find("&#x8FD4;&#x56DE;"), std::string::npos);
  EXPECT_NE(body.find("parentid=" + std::to_string(top) + "\""), std::string::npos);

  // A parent that names no class: no classes, no back link, the counter still counts.
  EXPECT_EQ(BodyOf(Fetch("main", Anna("&parentid=999")).body), "<p>访问量：45</p>");
}

TEST_F(MainPageTest, CounterCountsEveryRequestOfAnyLevel) {
  EXPECT_NE(Fetch("main", Anna()).body.find("<p>访问量：42</p>"), std::string::npos);
  EXPECT_NE(Fetch("main", Anna("&parentid=7")).body.find("<p>访问量：43</p>"), std::string::npos);
  // The stored value must equal the one just shown, so the page displays the count after its own
  // visit was added.
  EXPECT_EQ(inst_.db().Scalar("select counter from wap_setting where userid=3").ToLong(), 43);

  // A member without settings: no counter value, no dial number, the page is still shown.
  AddClass(4, 0, 4, "D");
  Visit bert = Fetch("main", "userid=4&username=bert");
  // With no settings row both values come out as empty text, which leaves the dial link ending at
  // its semicolon.
  EXPECT_TRUE(
      BodyOf(bert.body).ends_with("<a href=\"wtai://wp/mc;\" title=\"\">&#x44;</a></p>\r\n<p>访问量：</p>"))
      << bert.body;
}

TEST_F(MainPageTest, LogoHeadsThePageWhenTheMemberHasOne) {
  inst_.WriteFile("waphome/anna/upfile/logo.gif", "GIF89a");
  AddClass(kAnna, 0, 2, "P");
  std::string body = BodyOf(Fetch("main", Anna()).body);
  EXPECT_TRUE(body.starts_with(
      "<p><img src=\"http://wap.example.com/waphome/anna/upfile/logo.gif\" alt=\"Logo\"/></p>"
      "<p align=\"left\">"))
      << body;
  // A user name that is not one folder name never finds a logo.
  inst_.WriteFile("upfile/logo.gif", "GIF89a");
  // Joined unchecked, waphome/../upfile/logo.gif would lead to the file just written. The page
  // must still list anna's class, because the member is found by userid and not by name.
  body = BodyOf(Fetch("main", "userid=3&username=..").body);
  EXPECT_TRUE(body.starts_with("<p align=\"left\">")) << body;
}

TEST_F(MainPageTest, ParentThatIsNotANumberFailsThePage) {
  // 2147483648 is one more than a 32-bit signed integer holds; 1e9 would fit, but its exponent
  // form is refused.
  for (const char* parent : {"abc", "2147483648", "1e9"}) {
    SCOPED_TRACE(parent);
    Visit v = Fetch("main", Anna(std::string("&parentid=") + parent));
    EXPECT_TRUE(v.failed);
    EXPECT_EQ(v.body, "");
  }
  // Three failed requests leave the counter at its starting value.
  EXPECT_EQ(inst_.db().Scalar("select counter from wap_setting where userid=3").ToLong(), 41);
}

TEST_F(MainPageTest, MemberAndLevelThatAreNotWholeNumbersAreRefusedAndCountNothing) {
  const int64_t six = AddClass(kAnna, 0, 1, "Six");
  // The accepted case with parentid=1 relies on this id.
  ASSERT_EQ(six, 1);
  // Rounding would take 3.4 to anna's id 3 and 3.5 to bert's 4, so fractions must be refused
  // instead. The written form counts too: 3.0 and 3e0 fail although their value is whole, while 03
  // passes. An empty parentid is accepted, a blank one is not.
  struct Case {
    const char* query;
    bool refused;
  } cases[] = {
      {"userid=3.4&username=anna", true},
      {"userid=3.5&username=anna", true},
      {"userid=2.5&username=anna", true},
      {"userid=3.0&username=anna", true},
      {"userid=3e0&username=anna", true},
      {"userid=-3.4&username=anna", true},
      {"userid=3&username=anna&parentid=6.5", true},
      {"userid=3&username=anna&parentid=0.5", true},
      {"userid=3&username=anna&parentid=-0.4", true},
      {"userid=3&username=anna&parentid=1.", true},
      {"userid=3&username=anna&parentid=%20", true},
      {"userid=3&username=anna&parentid=2147483648", true},
      {"userid=3&username=anna", false},
      {"userid=03&username=anna&parentid=1", false},
      {"userid=3&username=anna&parentid=0", false},
      {"userid=3&username=anna&parentid=", false},
  };
  int64_t expected_counter = 41;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Visit v = Fetch("main", c.query);
    EXPECT_EQ(v.failed, c.refused) << v.error;
    if (c.refused) {
      EXPECT_EQ(v.body, "");
    } else {
      ++expected_counter;
    }
    // Checked after each case, so a wrong count is reported with the query that caused it. Four
    // cases are accepted, which takes the counter from 41 to 45.
    EXPECT_EQ(inst_.db().Scalar("select counter from wap_setting where userid=3").ToLong(), expected_counter);
  }
}

TEST_F(MainPageTest, IdsBeyondSixteenBitsReachTheirRows) {
  // Above 32767, the largest signed 16-bit value. The class ids lie above 65535, so 70000 cut to
  // 16 bits would become 4464 and miss its row.
  constexpr int kBig = 40000;
  inst_.db().Execute("insert into member (id, m_name) values (?, 'big')", {Variant(int32_t{kBig})});
  inst_.db().Execute("insert into wap_setting (userid, counter, dircall) values (?, 7, '110')", {Variant(int32_t{kBig})});
  // The ids are written out because AddClass leaves them to the database, which would start low.
  inst_.db().Execute(
      "insert into wap_classes (id, userid, parentid, type, classname, sortid) values "
      "(70000, ?, 0, 1, 'Top', 0), (70001, ?, 70000, 4, 'Call', 0)",
      {Variant(int32_t{kBig}), Variant(int32_t{kBig})});

  Visit top = Fetch("main", "userid=40000&username=big");
  ASSERT_FALSE(top.failed) << top.error;
  // Top has a child, so it links to its level with the full id; the absent siteid keeps its key
  // with no value.
  EXPECT_NE(top.body.find("userid=40000&amp;username=big&amp;siteid=&amp;parentid=70000\""), std::string::npos)
      << top.body;
  EXPECT_NE(top.body.find("<p>访问量：8</p>"), std::string::npos) << top.body;

  Visit level = Fetch("main", "userid=40000&username=big&parentid=70000");
  ASSERT_FALSE(level.failed) << level.error;
  // Finding the dial link needs both large ids intact: the parent to list the class, the member to
  // read the number 110.
  EXPECT_NE(level.body.find("wtai://wp/mc;110"), std::string::npos) << level.body;
  EXPECT_NE(level.body.find("&amp;parentid=0\" title=\"\">"), std::string::npos) << "the back link";
  EXPECT_NE(level.body.find("<p>访问量：9</p>"), std::string::npos);
}

}  // namespace
}  // namespace velmora::wap_test
