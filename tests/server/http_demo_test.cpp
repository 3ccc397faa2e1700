// The demo installation over real HTTP: the control panel's login and logout, and the mobile home
// page in XHTML or WML by the telephone's Accept header.
#include <string>

#include "platform/database/connection.h"
#include "platform/password_hash.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Drives the demo installation with an HTTP client and checks the pages it answers with. The login
// tests post a form through Login, take the cookie out of the answer with SessionCookieOf and pass
// it back by hand in a Cookie header, because the client does not store cookies. Where a page
// should change data, the database is read directly through OpenDb. The mobile test needs no login
// and asks for one page with different Accept headers.
class DemoPanel : public DemoServer {
 protected:
  httplib::Result Login(httplib::Client& client, const std::string& name, const std::string& password) {
    // The values go into the form body without URL encoding, so callers must pass text free of
    // characters such as "&", "+" and "%".
    return client.Post("/Login.asp", "username=" + name + "&password=" + password, "application/x-www-form-urlencoded");
  }
};

TEST_F(DemoPanel, LoginSetsTheSessionAndRecordsTheName) {
  httplib::Client client = Client();
  auto login = Login(client, "admin", "admin123");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 302) << Log();
  EXPECT_EQ(login->get_header_value("Location"), "index.asp");
  std::string cookie = SessionCookieOf(login);
  ASSERT_FALSE(cookie.empty());
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from online where username=?", {Variant("admin")}).ToLong(), 1);

  auto home = client.Get("/index.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(home);
  ASSERT_EQ(home->status, 200) << Log();
  EXPECT_NE(home->body.find("<strong>admin</strong>"), std::string::npos);
  // The account is named with its level in words; no ids and no list of page files.
  EXPECT_NE(home->body.find("\xcf\xb5\xcd\xb3\xb9\xdc\xc0\xed\xd4\xb1"), std::string::npos);  // 系统管理员 in GB2312
  EXPECT_EQ(home->body.find("level 6"), std::string::npos);
  EXPECT_EQ(home->body.find("href=\"chklogin.asp\""), std::string::npos);

  auto logout = client.Get("/logout.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->status, 302);
  EXPECT_EQ(logout->get_header_value("Location"), "Login.asp");
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from online where username=?", {Variant("admin")}).ToLong(), 0);
  auto after = client.Get("/index.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 302);
  EXPECT_EQ(after->get_header_value("Location"), "Login.asp");
}

TEST_F(DemoPanel, MemberLoginKeepsItsWebsite) {
  httplib::Client client = Client();
  auto login = Login(client, "anna", "anna123");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 302) << Log();
  auto home = client.Get("/index.asp", {{"Cookie", SessionCookieOf(login)}});
  ASSERT_TRUE(home);
  EXPECT_NE(home->body.find("<strong>anna</strong>"), std::string::npos);
  EXPECT_EQ(home->body.find("id 3, level 1"), std::string::npos) << home->body;
  // Its own site and mobile site, the mobile link naming its website.
  EXPECT_NE(home->body.find("siteid=1"), std::string::npos);
}

TEST_F(DemoPanel, WrongPasswordsAndUnknownNamesAreRefused) {
  // A password left in the clear by older data is accepted once and stored as a hash.
  OpenDb()->Execute("update member set m_password='carl-clear' where id=6");
  // The last case changes the letter case of name and password together, so it shows that the pair
  // is refused, not which of the two made it fail.
  struct Case {
    const char* name;
    const char* password;
  } cases[] = {{"admin", "wrong"}, {"admin", ""}, {"nobody", "admin123"}, {"ADMIN", "ADMIN123"}};
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    auto res = Login(client, c.name, c.password);
    ASSERT_TRUE(res);
    // A refused login answers 200 with an error marker in the page, while a successful one answers
    // 302. The status alone therefore tells them apart.
    EXPECT_EQ(res->status, 200) << Log();
    EXPECT_NE(res->body.find("login-error"), std::string::npos);
    EXPECT_TRUE(SessionCookieOf(res).empty());
  }
  // Read before Carl logs in below, since a successful login adds a row to this table.
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from online").ToLong(), 0);

  auto carl = Login(client, "carl", "carl-clear");
  ASSERT_TRUE(carl);
  EXPECT_EQ(carl->status, 302) << Log();
  std::string stored = OpenDb()->Scalar("select m_password from member where id=6").ToText();
  EXPECT_TRUE(IsPasswordHash(stored));
  // The format check alone would accept the hash of some other text, which would lock the member
  // out, so the stored value is also verified against the password.
  EXPECT_TRUE(VerifyPassword(stored, "carl-clear").ok);
}

TEST_F(DemoPanel, MobileHomePageIsXhtmlOrWmlByAccept) {
  struct Case {
    const char* accept;
    const char* content_type;
    const char* marker;
  } cases[] = {
      {"application/vnd.wap.xhtml+xml,text/html", "text/html; charset=utf-8", "<html"},
      {"text/vnd.wap.wml,image/vnd.wap.wbmp", "text/vnd.wap.wml; charset=utf-8", "<wml"},
      {"", "text/html; charset=utf-8", "<html"},
  };
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    httplib::Headers headers;
    // The empty case adds no Accept header, rather than one with an empty value, and expects the
    // HTML page.
    if (*c.accept) headers.emplace("Accept", c.accept);
    auto res = client.Get("/wap/index.asp?userid=3&username=anna&siteid=1", headers);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << Log();
    EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type);
    EXPECT_NE(res->body.find(c.marker), std::string::npos) << res->body.substr(0, 400);
  }
}

}  // namespace
}  // namespace velmora::testing
