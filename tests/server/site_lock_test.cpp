// A locked member's site is closed for visitors over real HTTP: every page of the generated site
// includes the member's conn.asp, which locking swaps for the site-closed include; regenerating the
// locked member's site (also with a clearing) keeps it closed; unlocking opens it again. The mobile
// site closes and opens with it, in WML and in XHTML. The locked member still logs in to the control
// panel and is told there why its site is closed.
#include <ctime>
#include <optional>
#include <string>

#include "server/http/http_date.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// The closed-site notice of Home/close.asp, as the browser receives it (character references).
constexpr const char* kClosedNotice = "&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;";

class SiteLock : public DemoServer {
 protected:
  // The mobile site's pages, in both markups: the closed card (a whole document, its declaration
  // first) or the page itself.
  void ExpectMobileSite(bool closed) {
    const std::string query = "?userid=3&username=anna&siteid=1";
    for (const char* accept : {"text/vnd.wap.wml", "application/vnd.wap.xhtml+xml,text/html"}) {
      for (const char* page : {"index.asp", "lyb.asp", "newly.asp", "login.asp", "productlist.asp"}) {
        SCOPED_TRACE(std::string(page) + " " + accept);
        auto res = Client().Get(std::string("/wap/") + page + query, {{"Accept", accept}});
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, closed ? 503 : 200) << res->body << Log();
        EXPECT_EQ(res->body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << res->body;
        EXPECT_EQ(res->body.find("id=\"site-closed\"") != std::string::npos, closed) << res->body;
      }
    }
  }

  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password,
                               "application/x-www-form-urlencoded");
    return login ? SessionCookieOf(login) : "";
  }

  // Posts the page's own form (with its token) and returns the answer's status.
  int PostForm(const std::string& cookie, const std::string& path, const std::string& fields) {
    auto form = Client().Get(path, {{"Cookie", cookie}});
    if (!form) return 0;
    auto res = Client().Post(path, {{"Cookie", cookie}}, fields + "&csrf_token=" + TokenIn(form->body),
                             "application/x-www-form-urlencoded");
    return res ? res->status : 0;
  }

  void Generate(const std::string& cookie, const std::string& flags) {
    ASSERT_EQ(PostForm(cookie, "/CreateWebSite.asp", "go=1&" + flags), 200);
  }

  void SetLock(const std::string& admin_cookie, bool locked) {
    PostForm(admin_cookie, "/admin_userco.asp",
             std::string("txtaction=lock&") + (locked ? "confirm=1&isNotUse=3" : "txtUnlock=3"));
    ASSERT_EQ(OpenDb()->Scalar("select m_lock from member where id=3").ToLong(), locked ? 1 : 0);
  }

  // Every public page of anna's site: closed (the notice, none of the site's text) or open.
  void ExpectSite(bool closed) {
    ExpectMobileSite(closed);
    for (const char* page : {"index.asp", "about.asp", "product.asp", "flowers.asp", "news.asp", "guestbook.asp",
                             "sitemap.asp"}) {
      SCOPED_TRACE(page);
      auto res = Client().Get(std::string("/home/anna/") + page);
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, closed ? 503 : 200) << res->body << Log();
      if (closed) {
        EXPECT_NE(res->body.find(kClosedNotice), std::string::npos) << res->body;
        EXPECT_EQ(res->body.find("style.css"), std::string::npos) << res->body;
      } else {
        EXPECT_EQ(res->body.find(kClosedNotice), std::string::npos) << res->body;
        EXPECT_NE(res->body.find("style.css"), std::string::npos) << res->body;
      }
    }
  }
};

TEST_F(SiteLock, LockClosesEveryPageRegenerationKeepsItClosedUnlockOpensIt) {
  std::string anna = LoginAs("anna", "anna123");
  ASSERT_FALSE(anna.empty());
  Generate(anna, "c=1&js=1");
  ExpectSite(false);

  std::string admin = LoginAs("admin", "admin123");
  SetLock(admin, true);
  ExpectSite(true);

  // The locked member still reaches the control panel, sees why, and cannot regenerate the site open.
  anna = LoginAs("anna", "anna123");
  ASSERT_FALSE(anna.empty());
  auto home = Client().Get("/index.asp", {{"Cookie", anna}});
  ASSERT_TRUE(home);
  EXPECT_NE(home->body.find("id=\"locked-notice\""), std::string::npos) << home->body;
  for (const char* flags : {"c=1&js=1", "c=1&js=1&cp=1", "c=1&js=1&cp=1&f=1"}) {
    SCOPED_TRACE(flags);
    Generate(anna, flags);
    ExpectSite(true);
  }

  SetLock(admin, false);
  ExpectSite(false);
  home = Client().Get("/index.asp", {{"Cookie", anna}});
  ASSERT_TRUE(home);
  EXPECT_EQ(home->body.find("id=\"locked-notice\""), std::string::npos);
}

// The pages of the wap library close in their page start, the script pages through the closed-site
// include: both answer the same document with the same headers, in each markup.
TEST_F(SiteLock, LibraryPagesAndScriptPagesAnswerTheSameClosedCard) {
  std::string admin = LoginAs("admin", "admin123");
  SetLock(admin, true);
  for (const char* accept : {"text/vnd.wap.wml", "application/vnd.wap.xhtml+xml,text/html"}) {
    auto script = Client().Get("/wap/login.asp?userid=3&username=anna&siteid=1", {{"Accept", accept}});
    ASSERT_TRUE(script);
    ASSERT_NE(script->body.find("id=\"site-closed\""), std::string::npos) << script->body;
    for (const char* page : {"index.asp?userid=3&username=anna&siteid=1", "lyb.asp?userid=03",
                             "index.asp?userid=%2B3", "shownews.asp?userid=3&id=1", "logout.asp?userid=3"}) {
      SCOPED_TRACE(std::string(page) + " " + accept);
      auto res = Client().Get(std::string("/wap/") + page, {{"Accept", accept}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 503) << Log();
      EXPECT_EQ(res->get_header_value("Retry-After"), script->get_header_value("Retry-After"));
      EXPECT_EQ(res->body, script->body);
      EXPECT_EQ(res->get_header_value("Content-Type"), script->get_header_value("Content-Type"));
      EXPECT_EQ(res->get_header_value("Cache-Control"), script->get_header_value("Cache-Control"));
      EXPECT_EQ(res->get_header_value("Pragma"), script->get_header_value("Pragma"));
      EXPECT_FALSE(res->get_header_value("Expires").empty());
    }
  }
}

// No telephone or gateway keeps a mobile page: every one, the closed card included, in both markups,
// answers Cache-Control with both directives, Pragma: no-cache and an Expires in the past.
TEST_F(SiteLock, EveryMobilePageAndTheClosedCardForbidCaching) {
  std::string admin = LoginAs("admin", "admin123");
  for (bool locked : {false, true}) {
    SetLock(admin, locked);
    for (const char* accept : {"text/vnd.wap.wml", "application/vnd.wap.xhtml+xml,text/html"}) {
      for (const char* page : {"index.asp", "lyb.asp", "newly.asp", "login.asp", "productlist.asp", "newslist.asp",
                               "download.asp", "logout.asp"}) {
        SCOPED_TRACE(std::string(page) + " " + accept + (locked ? " locked" : " open"));
        auto res = Client().Get(std::string("/wap/") + page + "?userid=3&username=anna&siteid=1", {{"Accept", accept}});
        ASSERT_TRUE(res);
        if (!locked && std::string(page) == "logout.asp") {
          EXPECT_EQ(res->status, 302);
        } else {
          ASSERT_EQ(res->status, locked ? 503 : 200) << Log();
          EXPECT_EQ(res->body.find("id=\"site-closed\"") != std::string::npos, locked) << res->body;
        }
        EXPECT_EQ(res->get_header_value_count("Cache-Control"), 1u);
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache, private");
        EXPECT_EQ(res->get_header_value("Pragma"), "no-cache");
        std::optional<std::time_t> expires = ParseHttpDate(res->get_header_value("Expires"));
        ASSERT_TRUE(expires) << res->get_header_value("Expires");
        EXPECT_LT(*expires, std::time(nullptr) - 3600);
      }
    }
  }
}

}  // namespace
}  // namespace velmora::testing
