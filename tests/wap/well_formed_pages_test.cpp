/*
 * Fills one member's site with sample rows, fetches its visitor pages and hands each body to
 * XmlProblems, which must report nothing. SetUp keeps the ids of the rows it inserts, and the
 * tests build their query strings from them. Both tests run their whole table once per Accept
 * header, so each request is answered in XHTML and in WML. The first uses ordinary data, while the
 * second puts emoji and control characters into the texts and requests beforehand. Both skip when
 * xmllint is absent.
 */
#include <gtest/gtest.h>

#include "platform/password_hash.h"
#include "tests/wap/wap_fixture.h"

namespace velmora::wap_test {
namespace {

// Every visitor page, with ordinary data, in both markups, must parse as XML.
class WellFormedPagesTest : public WapSiteTest {
 protected:
  void SetUp() override {
    // The base fixture goes first because everything below works on its inst_ and on userid 3.
    WapSiteTest::SetUp();
    inst_.db().Execute("update wap_setting set showtempletepic=1 where userid=3");
    inst_.WriteFile("waphome/anna/upfile/logo.gif", "GIF89a");
    news_ = AddClass(kAnna, 0, 1, "公司新闻", 1, "/wapTemplete/1/news.gif");
    about_ = AddClass(kAnna, 0, 0, "关于我们", 2);
    AddClass(kAnna, 0, 2, "产品", 3);
    AddClass(kAnna, 0, 3, "留言", 4);
    AddClass(kAnna, 0, 4, "电话", 5);
    AddClass(kAnna, 0, 5, "网站", 6, "", "http://www.example.com/");
    // The id is kept because the next class is created with it as second argument, where the
    // others pass 0; this gives the site a nested class.
    const int64_t more = AddClass(kAnna, 0, 7, "更多", 7);
    AddClass(kAnna, static_cast<int>(more), 6, "图铃", 1);
    item_ = Insert(
        "insert into wap_contents (userid, cid, title, content) values (3, ?, '开业', '<p>欢迎光临</p>')",
        {Variant(int32_t(news_))});
    Insert("insert into wap_contents (userid, cid, title, content) values (3, ?, 'x', '我们是一家小公司。')",
           {Variant(int32_t(about_))});
    // Two rounds give each of the three tables two rows, and download_ ends up with the id of the
    // second download.
    for (int i = 0; i < 2; ++i) {
      Insert("insert into wap_product (userid, pname, ppic, pcontent) values (3, '茶杯', 'cup.jpg', '白瓷')",
             {});
      Insert(
          "insert into wap_lyb (userid, lyr, title, content, hf, hftime) values (3, '小李', '你好', "
          "'价格？', "
          "'请来电', '2024-01-01 10:00:00')",
          {});
      download_ = Insert(
          "insert into wap_download (userid, title, filename, filesize) values (3, '铃声', 'a.gif', 10)", {});
    }
    // The stored hash is of "pw", so the checklogin case, which posts "wrong" for the existing
    // name li, takes the path of a wrong password rather than of an unknown user.
    Insert("insert into web_member (m_id, m_name, m_password) values (3, 'li', ?)",
           {Variant(HashPassword("pw"))});
  }
  int64_t news_ = 0, about_ = 0, item_ = 0, download_ = 0;
};

TEST_F(WellFormedPagesTest, EveryPageParsesInBothMarkups) {
  if (!HaveXmllint()) GTEST_SKIP() << "xmllint is not installed";
  // Only checklogin sends form text. The id 999 stands for a row SetUp did not insert, so the page
  // has to stay well formed when it finds nothing to show.
  struct Case {
    const char* page;
    std::string query;
    const char* form;
  } cases[] = {
      {"main", Anna(), ""},
      {"main", Anna("&parentid=7"), ""},
      {"newslist", Anna("&id=" + std::to_string(news_) + "&classname=x"), ""},
      {"newslist", Anna("&id=999&classname=%E6%97%A0"), ""},
      {"showcontent", Anna("&id=" + std::to_string(about_)), ""},
      {"showcontent", Anna("&id=999&classname=none"), ""},
      {"shownews", Anna("&id=" + std::to_string(item_)), ""},
      {"shownews", Anna("&id=999"), ""},
      {"productlist", Anna("&Page=2"), ""},
      {"lyb", Anna(), ""},
      {"download", Anna("&parentid=7"), ""},
      {"downloaddetail", Anna("&parentid=7&Page=1&id=" + std::to_string(download_)), ""},
      {"checklogin", Anna(), "username=li&password=wrong"},
  };
  // Two headers times thirteen cases make 26 fetches; the trace names the header and request of
  // the one that failed.
  for (const char* accept : {kXhtmlAccept, kWmlAccept}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(accept) + " " + c.page + "?" + c.query);
      Visit v = Fetch(c.page, c.query, accept, c.form);
      // A failed visit ends the test, as its body is not worth parsing, whereas a malformed page
      // is recorded and the loop goes on.
      ASSERT_FALSE(v.failed) << v.error;
      EXPECT_EQ(XmlProblems(v.body), "") << v.body;
    }
  }
}

// Characters beyond the Basic Multilingual Plane in database texts and request values, and control
// characters in reflected request values, must not break a page.
TEST_F(WellFormedPagesTest, EmojiAndControlCharactersKeepEveryPageWellFormed) {
  if (!HaveXmllint()) GTEST_SKIP() << "xmllint is not installed";
  // There is no where clause, so every class name changes. It also gains the control character
  // U+0001, which means stored text is tested for control characters too, not just request values.
  inst_.db().Execute("update wap_classes set classname = classname || ?", {Variant("\U0001F600\x01")});
  inst_.db().Execute("update wap_contents set title = title || ?", {Variant("\U0001F389")});
  const std::string emoji = "%F0%9F%98%80";
  // XML 1.0 forbids U+0001, U+0002, U+000B and U+001B even as references. It allows U+007F, which
  // is why the loop over the body below does not look for that one.
  const std::string controls = "%01%02%1B%7F%0B";
  struct Case {
    const char* page;
    std::string query;
  } cases[] = {
      {"main", Anna()},
      {"main", "userid=3&username=an" + controls + "na&siteid=5" + controls},
      {"newslist", Anna("&id=" + std::to_string(news_) + "&classname=" + emoji + controls)},
      {"newslist", Anna("&id=999&classname=" + emoji + controls)},
      {"showcontent", Anna("&id=999&classname=" + controls + emoji)},
      {"shownews", Anna("&id=" + std::to_string(item_))},
      {"download", "userid=3&username=anna&siteid=5&parentid=7" + controls},
      {"downloaddetail", Anna("&parentid=" + controls + "&Page=1" + controls + "&id=" + std::to_string(download_))},
      {"lyb", "userid=3&username=" + emoji + controls + "&siteid=5"},
  };
  for (const char* accept : {kXhtmlAccept, kWmlAccept}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(accept) + " " + c.page + "?" + c.query);
      Visit v = Fetch(c.page, c.query, accept);
      ASSERT_FALSE(v.failed) << v.error;
      EXPECT_EQ(XmlProblems(v.body), "") << v.body;
      for (char control : {'\x01', '\x02', '\x1B', '\x0B'}) EXPECT_EQ(v.body.find(control), std::string::npos);
      // In UTF-16, U+1F600 is the pair D83D DE00. Escaping each half by itself would give
      // "&#xD83D;", which XML does not allow.
      EXPECT_EQ(v.body.find("&#xD83D;"), std::string::npos) << "no surrogate references";
    }
  }
  // The emoji of a class name is one reference.
  EXPECT_NE(Fetch("main", Anna()).body.find("&#x1F600;</a>"), std::string::npos);
  // The name arrives as "a", U+0001, "b". The link must carry "ab", with the control character
  // dropped and the following ampersand escaped.
  EXPECT_NE(Fetch("main", "userid=3&username=a%01b").body.find("username=ab&amp;"), std::string::npos);
}

}  // namespace
}  // namespace velmora::wap_test
