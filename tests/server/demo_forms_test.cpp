// The demo installation's forms over real HTTP: the control panel's actions are POSTs carrying the
// session's request token (links and foreign forms change nothing), and the mobile site's visitor
// login and guestbook forms work in WML and XHTML.
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/database/connection.h"
#include "tests/server/demo_server.h"
#include "tests/server/xml_problems.h"

namespace velmora::testing {
namespace {

constexpr const char* kWml = "text/vnd.wap.wml,image/vnd.wap.wbmp";
constexpr const char* kXhtml = "application/vnd.wap.xhtml+xml,text/html";

std::string CookieOf(const httplib::Result& res) {
  for (size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
    std::string cookie = res->get_header_value("Set-Cookie", i);
    if (cookie.rfind(std::string(kSessionCookie) + "=", 0) == 0) return cookie.substr(0, cookie.find(';'));
  }
  return "";
}

// The token of the first form of the page, or "" when it has none.

class DemoForms : public DemoServer {
 protected:
  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password,
                               "application/x-www-form-urlencoded");
    return login ? CookieOf(login) : "";
  }
  int64_t Count(const std::string& sql) { return OpenDb()->Scalar(sql).ToLong(); }
};

// Deleting a mobile class: a link (also with a foreign Referer), a POST without the token and a POST
// with a wrong one change nothing; the page's own form, with the session's token, deletes.
TEST_F(DemoForms, ClassDeletionNeedsThePagesTokenPost) {
  std::string cookie = LoginAs("anna", "anna123");
  ASSERT_FALSE(cookie.empty()) << Log();
  const std::string path = "/adminmanage_class.asp?act=del&id=1";
  const std::string count = "select count(*) from wap_classes where id=1";

  auto get = Client().Get(path, {{"Cookie", cookie}, {"Referer", "http://evil.example/"}});
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 302);
  EXPECT_EQ(get->get_header_value("Location").rfind("error.asp?msg=", 0), 0u);
  EXPECT_EQ(Count(count), 1);

  for (const std::string& body : {std::string("x=1"), "csrf_token=" + std::string(64, '0')}) {
    SCOPED_TRACE(body);
    auto post = Client().Post(path, {{"Cookie", cookie}}, body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 302);
    EXPECT_EQ(Count(count), 1);
  }

  auto page = Client().Get("/adminmanage_class.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(page);
  const std::string token = TokenIn(page->body);
  ASSERT_EQ(token.size(), 64u) << page->body;
  EXPECT_NE(page->body.find("action=\"adminmanage_class.asp?act=del&amp;id=1\""), std::string::npos)
      << "the delete button is a form of its own";
  auto post = Client().Post(path, {{"Cookie", cookie}}, "csrf_token=" + token + "&confirm=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 200) << Log();
  EXPECT_EQ(Count(count), 0);
}

// The expired-member sweep as a link changes nothing, and another session's token is no token.
TEST_F(DemoForms, SweepLinksAndOtherSessionsTokensAreRefused) {
  std::string admin = LoginAs("admin", "admin123");
  std::string anna = LoginAs("anna", "anna123");
  ASSERT_FALSE(admin.empty());
  ASSERT_FALSE(anna.empty());
  auto annas_page = Client().Get("/adminmanage_class.asp", {{"Cookie", anna}});
  ASSERT_TRUE(annas_page);
  const std::string annas_token = TokenIn(annas_page->body);
  ASSERT_FALSE(annas_token.empty());

  const int64_t members = Count("select count(*) from member");
  const std::string referer = "http://127.0.0.1/Admin_userclose.asp";
  // A link (the reminder's "lock all" is one) only shows the confirmation step.
  auto link = Client().Get("/Admin_userclose.asp?cz=kill", {{"Cookie", admin}, {"Referer", referer}});
  ASSERT_TRUE(link);
  EXPECT_EQ(link->status, 200);
  EXPECT_NE(link->body.find("id=\"confirm\""), std::string::npos);
  EXPECT_NE(link->body.find("name=\"confirm\" value=\"1\""), std::string::npos);
  EXPECT_EQ(Count("select count(*) from member"), members);
  auto foreign = Client().Post("/Admin_userclose.asp?cz=kill", {{"Cookie", admin}, {"Referer", referer}},
                               "confirm=1&csrf_token=" + annas_token, "application/x-www-form-urlencoded");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 302);
  EXPECT_EQ(Count("select count(*) from member"), members);

  auto page = Client().Get("/Admin_userclose.asp", {{"Cookie", admin}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body.find("href=\"Admin_userclose.asp?cz="), std::string::npos) << "no sweep is a link";
  EXPECT_NE(page->body.find("action=\"Admin_userclose.asp?cz=close\""), std::string::npos);
}

// A price typed with five decimals, or not a number, gets a clear message and changes nothing.
TEST_F(DemoForms, TypedPricesAreChecked) {
  std::string admin = LoginAs("admin", "admin123");
  ASSERT_FALSE(admin.empty());
  auto page = Client().Get("/Admin_userinfo.asp?id=3", {{"Cookie", admin}});
  ASSERT_TRUE(page);
  const std::string token = TokenIn(page->body);
  ASSERT_EQ(token.size(), 64u) << page->body;
  const std::string before = OpenDb()->Scalar("select m_webprice from member where id=3").TextOrEmpty();
  for (const char* price : {"12.34567", "abc", "1e3"}) {
    SCOPED_TRACE(price);
    auto post = Client().Post("/Admin_userinfo.asp?id=3", {{"Cookie", admin}},
                              "csrf_token=" + token + "&price=" + price, "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 302) << post->body;
    EXPECT_EQ(post->get_header_value("Location").rfind("error.asp?msg=", 0), 0u);
    EXPECT_EQ(OpenDb()->Scalar("select m_webprice from member where id=3").TextOrEmpty(), before);
  }
}

// The ledger's form carries a one-time key: the same form sent twice (a double click, the browser's
// back button) books once, and both answers are the success alert.
TEST_F(DemoForms, BookingFormSentTwiceBooksOnce) {
  std::string admin = LoginAs("admin", "admin123");
  ASSERT_FALSE(admin.empty());
  auto page = Client().Get("/Admin_bankadd.asp", {{"Cookie", admin}});
  ASSERT_TRUE(page);
  const std::string token = TokenIn(page->body);
  const std::string marker = "name=\"once_key\" value=\"";
  const size_t at = page->body.find(marker);
  ASSERT_NE(at, std::string::npos) << page->body;
  const std::string key = page->body.substr(at + marker.size(), 32);
  const int64_t rows = Count("select count(*) from bank");
  const std::string form = "csrf_token=" + token + "&once_key=" + key +
                           "&selMember=3&selType=%C8%EB%D5%CB&txtMoney=7&txtNote=twice";  // 入账 in GB18030
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto post = Client().Post("/Admin_bankadd.asp?action=save", {{"Cookie", admin}}, form,
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200) << Log();
    EXPECT_NE(post->body.find("<script language=javascript>\ralert("), std::string::npos) << post->body;
  }
  EXPECT_EQ(Count("select count(*) from bank"), rows + 2);
}

// The guestbook form starts with the XML declaration and is WML or XHTML by the telephone's Accept
// header, well-formed in both; a WML telephone without any cookie posts a message.
TEST_F(DemoForms, GuestbookFormIsWmlOrXhtmlAndWmlPhonesPost) {
  const struct {
    const char* accept;
    const char* content_type;
    const char* marker;
  } cases[] = {
      {kWml, "text/vnd.wap.wml; charset=utf-8", "<go method=\"post\" href=\"newly.asp?"},
      {kXhtml, "text/html; charset=utf-8", "<form method=\"post\" action=\"newly.asp?"},
  };
  const std::filesystem::path dir = MakeTempDir("velmora-newly");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    for (const char* page : {"/wap/newly.asp?userid=3&username=anna&siteid=1",
                             "/wap/login.asp?userid=3&username=anna&siteid=1"}) {
      SCOPED_TRACE(page);
      auto res = Client().Get(page, {{"Accept", c.accept}});
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200) << Log();
      EXPECT_EQ(res->body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << res->body.substr(0, 80);
      EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type);
      if (std::string(page).find("newly") != std::string::npos) {
        EXPECT_NE(res->body.find(c.marker), std::string::npos) << res->body;
      }
      if (HaveXmllint()) {
        EXPECT_EQ(XmlProblems(dir, res->body), "") << res->body;
      }
    }
  }
  // A refused post keeps what was typed, "$" included, as WML text.
  auto kept = Client().Post("/wap/newly.asp?userid=3&username=anna&siteid=1", {{"Accept", kWml}},
                            "lyr=%24x&title=&content=", "application/x-www-form-urlencoded");
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->body.find("value=\"$$x\""), std::string::npos) << kept->body;
  if (HaveXmllint()) {
    EXPECT_EQ(XmlProblems(dir, kept->body), "") << kept->body;
  }

  const int64_t before = Count("select count(*) from wap_lyb where userid=3");
  auto post = Client().Post("/wap/newly.asp?userid=3&username=anna&siteid=1", {{"Accept", kWml}},
                            "lyr=li&title=hello&content=from+a+phone", "application/x-www-form-urlencoded");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 302) << post->body;
  EXPECT_EQ(post->get_header_value("Location").rfind("lyb.asp?userid=3", 0), 0u);
  EXPECT_EQ(Count("select count(*) from wap_lyb where userid=3"), before + 1);
  std::filesystem::remove_all(dir);
}

// Posts from one address come only so often; a refused one shows the reason on the form, which stays
// a well-formed mobile page.
TEST_F(DemoForms, GuestbookPostsFromOneAddressAreLimited) {
  const std::filesystem::path dir = MakeTempDir("velmora-newly-limit");
  const int64_t before = Count("select count(*) from wap_lyb where userid=3");
  int stored = 0;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const char* accept = i % 2 ? kWml : kXhtml;
    auto post = Client().Post("/wap/newly.asp?userid=3&username=anna&siteid=1", {{"Accept", accept}},
                              "lyr=li&title=hello&content=again", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    if (post->status == 302) {
      ++stored;
      continue;
    }
    EXPECT_EQ(post->status, 200) << Log();
    EXPECT_NE(post->body.find("留言太频繁，请稍后再试。"), std::string::npos) << post->body;
    if (HaveXmllint()) {
      EXPECT_EQ(XmlProblems(dir, post->body), "") << post->body;
    }
  }
  EXPECT_EQ(stored, 5);
  EXPECT_EQ(Count("select count(*) from wap_lyb where userid=3"), before + 5);
  std::filesystem::remove_all(dir);
}

// A visitor who logs in is sent back to the member's mobile home, which then answers.
TEST_F(DemoForms, VisitorLoginReturnsToTheMembersMobileHome) {
  for (const char* accept : {kWml, kXhtml}) {
    SCOPED_TRACE(accept);
    auto login = Client().Post("/wap/checklogin.asp?userid=3&username=anna&siteid=1", {{"Accept", accept}},
                               "username=xiaoli&password=li2024", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 302) << login->body << Log();
    const std::string location = login->get_header_value("Location");
    const size_t path_at = location.find("/wap/index.asp?");
    ASSERT_NE(path_at, std::string::npos) << location;
    EXPECT_EQ(location.substr(path_at), "/wap/index.asp?userid=3&username=anna&siteid=1");
    auto home = Client().Get(location.substr(path_at), {{"Accept", accept}, {"Cookie", CookieOf(login)}});
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200) << Log();
  }
}

}  // namespace
}  // namespace velmora::testing
