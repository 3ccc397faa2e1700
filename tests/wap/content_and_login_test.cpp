/*
 * Checks the news, content, login and logout pages by storing rows in the test database,
 * requesting a page through Fetch and comparing title, body, redirect or session with exact
 * expected text. The content tests build a class first and hang items on it by its id, since the
 * pages find items through that id. The login tests share one stored visitor of member 3 and the
 * fixture's session, which carries state from one request of a test to the next.
 */
#include <gtest/gtest.h>

#include "platform/password_hash.h"
#include "tests/wap/wap_fixture.h"

namespace velmora::wap_test {
namespace {

// Closes the body of the content pages below, whether or not they found something to show.
const std::string kHomeLink =
    std::string("<p><a href=\"/wap/index.asp?") + kAnnaParams + "&amp;\">首页</a></p>\r\n";

class ContentPagesTest : public WapSiteTest {
 protected:
  // Stores an item for member 3 and returns its id, which the tests put into the expected links. A
  // null date is kept as null, which the item page treats differently from a date.
  int64_t AddItem(int64_t cid, std::string_view title, std::string_view content, const Variant& added) {
    return Insert("insert into wap_contents (userid, cid, title, content, addtime) values (3,?,?,?,?)",
                  {Variant(int32_t(cid)), Variant(title), Variant(content), added});
  }
};

TEST_F(ContentPagesTest, NewsListLinksEveryItem) {
  const int64_t cls = AddClass(kAnna, 0, 1, "新闻");
  // The dates rise with the ids and the last is null, so the expected order One, Two, Three would
  // not survive sorting by newest date.
  const int64_t a = AddItem(cls, "One", "<b>1</b>", Variant(DateTime::FromCivil(2024, 5, 6, 7, 8, 9)));
  const int64_t b = AddItem(cls, "Two", "2", Variant(DateTime::FromCivil(2024, 5, 7)));
  const int64_t c = AddItem(cls, "Three", "3", Variant::Null());

  Visit v = Fetch("newslist", Anna("&id=" + std::to_string(cls) + "&classname=x"));
  // The title is the stored class name, not the "x" sent as classname; the request's name counts
  // only when the class yields nothing.
  EXPECT_EQ(TitleOf(v.body), "&#x65B0;&#x95FB;");
  std::string expected;
  for (auto [id, title] : {std::pair{a, "&#x4F;&#x6E;&#x65;"}, std::pair{b, "&#x54;&#x77;&#x6F;"},
                           std::pair{c, "&#x54;&#x68;&#x72;&#x65;&#x65;"}}) {
    // Titles are expected as one hexadecimal reference per character, so "One" becomes 4F, 6E, 65,
    // while the address stays ordinary text.
    expected += "<p align=\"left\"><a href=\"shownews.asp?" + std::string(kAnnaParams) +
                "&amp;id=" + std::to_string(id) + "\" title=\"&#x6253;&#x5F00;\">" + title + "</a></p>\r\n";
  }
  EXPECT_EQ(BodyOf(v.body), expected + kHomeLink);
}

TEST_F(ContentPagesTest, ClassWithoutItemsShowsTheRequestedName) {
  Visit news = Fetch("newslist", Anna("&id=77&classname=%E5%85%AC%E5%91%8A"));
  EXPECT_EQ(TitleOf(news.body), "&#x516C;&#x544A;");
  // On the news list the message for an empty class is itself a link to the home page; showcontent
  // below prints it as bare text.
  EXPECT_EQ(BodyOf(news.body), std::string("<p><a href=\"/wap/index.asp?") + kAnnaParams +
                                   "&amp;\">&#x6CA1;&#x6709;&#x76F8;&#x5173;&#x5185;&#x5BB9;</a></p>\r\n" +
                                   kHomeLink);

  Visit single = Fetch("showcontent", Anna("&classname=About"));  // no id: class 0
  EXPECT_EQ(TitleOf(single.body), "&#x41;&#x62;&#x6F;&#x75;&#x74;");
  EXPECT_EQ(BodyOf(single.body), "没有相关内容\r\n" + kHomeLink);

  // In WML a "$" of the requested name cannot start a variable reference.
  Visit wml = Fetch("showcontent", Anna("&classname=%24(x)"), kWmlAccept);
  // The "$" is doubled first and then each character becomes a reference, hence two &#x24; before
  // the bracket. A reference alone would not do, as WML reads it as a "$" again.
  EXPECT_EQ(TitleOf(wml.body), "&#x24;&#x24;&#x28;&#x78;&#x29;");
}

// The stored content must come out byte for byte, tags included, unlike the title, which is turned
// into references.
TEST_F(ContentPagesTest, SingleContentShowsTheMembersMarkupAsStored) {
  const int64_t cls = AddClass(kAnna, 0, 0, "About");
  AddItem(cls, "t", "<p>Hello <b>there</b></p>", Variant::Null());
  Visit v = Fetch("showcontent", Anna("&id=" + std::to_string(cls)));
  EXPECT_EQ(TitleOf(v.body), "&#x41;&#x62;&#x6F;&#x75;&#x74;");
  EXPECT_EQ(BodyOf(v.body), "<p>Hello <b>there</b></p>\r\n" + kHomeLink);
}

TEST_F(ContentPagesTest, NewsItemShowsDateAndContent) {
  const int64_t cls = AddClass(kAnna, 0, 1, "N");
  const int64_t dated =
      AddItem(cls, "Title not shown", "<p>x</p>", Variant(DateTime::FromCivil(2024, 5, 6, 7, 8, 9)));
  const int64_t undated = AddItem(cls, "u", "<p>y</p>", Variant::Null());

  Visit v = Fetch("shownews", Anna("&id=" + std::to_string(dated)));
  // The page is titled with the name of the item's class, here "N"; the item's own title appears
  // nowhere in the expected body.
  EXPECT_EQ(TitleOf(v.body), "&#x4E;");
  EXPECT_EQ(BodyOf(v.body), "<p align=\"left\">" +
                                std::string("&#x32;&#x30;&#x32;&#x34;&#x2D;&#x30;&#x35;&#x2D;&#x30;&#x36;") +
                                "&#x20;&#x30;&#x37;&#x3A;&#x30;&#x38;&#x3A;&#x30;&#x39;</p>\r\n<p>x</p>\r\n" +
                                kHomeLink);

  // Without a date the whole date paragraph disappears, rather than staying as an empty one.
  EXPECT_EQ(BodyOf(Fetch("shownews", Anna("&id=" + std::to_string(undated))).body),
            "<p>y</p>\r\n" + kHomeLink);

  // With no item there is no class to name the page, so the fixed site title is used.
  Visit missing = Fetch("shownews", Anna("&id=999"), kWmlAccept);
  EXPECT_EQ(TitleOf(missing.body), "Orvanta网络");
  EXPECT_EQ(BodyOf(missing.body), "没有相关内容\r\n" + kHomeLink);
}

// Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. An empty id, a text and
// 2147483648, one above the largest signed 32-bit value, fail the page.
TEST_F(ContentPagesTest, ItemIdIsA32BitNumberRoundedToEven) {
  const int64_t cls = AddClass(kAnna, 0, 1, "N");
  // The cases rely on these four rows getting ids 1 to 4, so that item N carries the text "itemN";
  // another item stored before them would shift the numbers.
  for (int i = 0; i < 4; ++i) AddItem(cls, "t", "item" + std::to_string(i + 1), Variant::Null());
  struct Case {
    const char* id;
    const char* shows;  // nullptr: the page fails
  } cases[] = {
      {"2.5", "item2"}, {"3.5", "item4"}, {"2", "item2"}, {"", nullptr}, {"x", nullptr}, {"2147483648", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Visit v = Fetch("shownews", Anna(std::string("&id=") + c.id));
    if (c.shows == nullptr) {
      EXPECT_TRUE(v.failed);
      EXPECT_EQ(v.body, "");
    } else {
      EXPECT_NE(v.body.find(c.shows), std::string::npos) << v.body;
    }
  }
}

TEST_F(ContentPagesTest, ItemsBeyondSixteenBitsAreFound) {
  const int64_t cls = AddClass(kAnna, 0, 1, "N");
  // The id is given explicitly, as AddItem leaves it to the database. 40000 lies above 32767, the
  // signed 16-bit limit, so a page reading ids that narrowly would miss the row.
  inst_.db().Execute("insert into wap_contents (id, userid, cid, title, content) values (40000, 3, ?, 'Far', 'far away')",
                     {Variant(int32_t(cls))});
  Visit v = Fetch("shownews", Anna("&id=40000"));
  ASSERT_FALSE(v.failed) << v.error;
  EXPECT_NE(v.body.find("far away"), std::string::npos) << v.body;
}

class LoginTest : public WapSiteTest {
 protected:
  // The base SetUp has to run first, because Insert needs the database it prepares.
  void SetUp() override {
    WapSiteTest::SetUp();
    visitor_ = Insert("insert into web_member (m_id, m_name, m_password) values (3, 'li', ?)",
                      {Variant(HashPassword("secret"))});
  }
  // The member goes into the query string and the visitor's credentials into the form. Both use
  // the name username, so the page must keep the two sources apart.
  Visit Login(std::string_view member, std::string_view form, std::string_view accept = kXhtmlAccept) {
    return Fetch("checklogin", "userid=" + std::string(member) + "&username=anna&siteid=5", accept, form);
  }
  int64_t visitor_ = 0;
};

TEST_F(LoginTest, CorrectLoginRedirectsAndLogoutForgets) {
  Visit v = Login("3", "username=li&password=secret");
  // Back to the member's mobile home, which needs the member's ids (the visitor's name in the form
  // does not replace the member's name of the query string).
  EXPECT_EQ(v.redirect, "http://wap.example.com/wap/index.asp?userid=3&username=anna&siteid=5");
  EXPECT_EQ(v.body.find("<?xml"), std::string::npos) << "the redirect is sent alone";
  EXPECT_EQ(session_->Get("memberid").ToLong(), visitor_);
  EXPECT_EQ(session_->Get("membername").ToText(), "li");

  Visit out = Fetch("logout", Anna());
  EXPECT_EQ(out.redirect, "http://wap.example.com/wap/index.asp?" + std::string(Anna()));
  // Logging out leaves empty text in both session values; a null value would not equal
  // Variant("").
  EXPECT_EQ(session_->Get("memberid"), Variant(""));
  EXPECT_EQ(session_->Get("membername"), Variant(""));
}

TEST_F(LoginTest, TheWayBackCarriesTheMembersValuesEncoded) {
  // The name decodes to "a&b 张". On the way back its "&" must be encoded again or it would split
  // the parameter, and the space returns as %20, not "+".
  Visit v = Fetch("checklogin", "userid=3&username=a%26b+%E5%BC%A0&siteid=5", kWmlAccept,
                  "username=li&password=secret");
  EXPECT_EQ(v.redirect, "http://wap.example.com/wap/index.asp?userid=3&username=a%26b%20%E5%BC%A0&siteid=5");
}

TEST_F(LoginTest, LogoutWithoutLoginStillEmptiesTheSession) {
  Visit out = Fetch("logout", Anna());
  EXPECT_EQ(out.redirect, "http://wap.example.com/wap/index.asp?" + std::string(Anna()));
  // Nobody logged in, so text here shows that logout writes the value itself instead of only
  // clearing an existing one.
  EXPECT_TRUE(session_->Get("memberid").IsText());
}

TEST_F(LoginTest, FailedLoginsShowTheFailurePageAndKeepTheSession) {
  Insert("insert into web_member (m_id, m_name, m_password) values (4, 'wang', ?)",
         {Variant(HashPassword("pw"))});
  // A marker that no login would store: if it survives, a failed attempt has neither cleared nor
  // replaced the session.
  session_->Set("memberid", Variant("before"));
  struct Case {
    const char* name;
    const char* member;
    const char* form;
  } cases[] = {
      {"wrong password", "3", "username=li&password=Secret"},
      {"unknown name", "3", "username=zhang&password=secret"},
      {"another member's visitor", "3", "username=wang&password=pw"},
      {"right visitor, another member's site", "4", "username=li&password=secret"},
      {"empty values", "3", "username=&password="},
      {"no form values", "3", "x=1"},
  };
  // A visitor counts only together with the member they belong to: wang has the right password but
  // belongs to member 4, and li is refused on member 4's site.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visit v = Login(c.member, c.form, kWmlAccept);
    EXPECT_EQ(v.redirect, "");
    EXPECT_EQ(TitleOf(v.body), "Orvanta网络");
    EXPECT_EQ(
        BodyOf(v.body),
        "<p>&#x767B;&#x5F55;&#x5931;&#x8D25;&#xFF0C;&#x8BF7;&#x91CD;&#x65B0;&#x767B;&#x5F55;&#x3002;</p>"
        "<p><a href=\"/wap/index.asp?userid=" +
            std::string(c.member) + "&amp;username=anna&amp;siteid=5&amp;\">首页</a></p>\r\n");
    EXPECT_EQ(session_->Get("memberid"), Variant("before"));
  }
}

TEST_F(LoginTest, PasswordKeptInTheClearIsAcceptedOnceAndHashed) {
  const int64_t old =
      Insert("insert into web_member (m_id, m_name, m_password) values (3, 'zhao', 'plain')", {});
  // A wrong password must leave the stored text untouched; only a successful login may replace it.
  EXPECT_EQ(Login("3", "username=zhao&password=wrong").redirect, "");
  EXPECT_EQ(
      inst_.db().Scalar("select m_password from web_member where id=?", {Variant(int32_t(old))}).ToText(),
      "plain");

  EXPECT_EQ(Login("3", "username=zhao&password=plain").redirect, "http://wap.example.com/wap/index.asp?" + Anna());
  const std::string stored =
      inst_.db().Scalar("select m_password from web_member where id=?", {Variant(int32_t(old))}).ToText();
  EXPECT_TRUE(IsPasswordHash(stored)) << stored;
  EXPECT_TRUE(VerifyPassword(stored, "plain").ok);
  // The second login is checked against the new hash, so the replacement must not lock the visitor
  // out.
  EXPECT_EQ(Login("3", "username=zhao&password=plain").redirect, "http://wap.example.com/wap/index.asp?" + Anna());
}

}  // namespace
}  // namespace velmora::wap_test
