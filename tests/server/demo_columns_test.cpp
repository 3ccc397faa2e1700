// The member's column administration and online editor in the demo installation, over real HTTP:
// every link of the generated column page leads to a working control-panel page, and a column added,
// a page edited and a column removed show in the generated site at once.
#include <regex>
#include <string>
#include <vector>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Drives the control panel as the logged-in member anna and checks the outcome in the pages served
// under /Home/anna. SetUp logs in and keeps the session cookie, which Get and Post send with their
// requests. Both tests generate the site first, since what they read afterwards belongs to it. One
// then follows the links of the column page, and the other takes a single column through adding,
// editing and removal.
constexpr const char* kForm = "application/x-www-form-urlencoded";

class DemoColumns : public DemoServer {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on a cookie
  // that is not empty.
  void SetUp() override {
    DemoServer::SetUp();
    auto login = Client().Post("/Login.asp", "username=anna&password=anna123", kForm);
    ASSERT_TRUE(login);
    cookie_ = SessionCookieOf(login);
    ASSERT_FALSE(cookie_.empty()) << Log();
  }

  // The session's token, from the first form of a control-panel page.
  std::string Token() {
    auto page = Client().Get("/CreateWebSite.asp", {{"Cookie", cookie_}});
    const std::string marker = "name=\"csrf_token\" value=\"";
    size_t at = page ? page->body.find(marker) : std::string::npos;
    // Takes the 64 characters after the marker; without a page or a marker the result is empty,
    // and Post then sends an empty token.
    return at == std::string::npos ? "" : page->body.substr(at + marker.size(), 64);
  }

  // Makes two requests, since the token is read from a page first. The body goes out as given, so
  // callers must URL-encode their values.
  httplib::Result Post(const std::string& path, const std::string& body) {
    return Client().Post(path, {{"Cookie", cookie_}}, "csrf_token=" + Token() + "&" + body, kForm);
  }

  httplib::Result Get(const std::string& path) { return Client().Get(path, {{"Cookie", cookie_}}); }

  std::string cookie_;
};

TEST_F(DemoColumns, EveryLinkOfTheColumnPageLeadsToAWorkingPanelPage) {
  auto generated = Post("/CreateWebSite.asp", "go=1&c=1&js=1");
  ASSERT_TRUE(generated);
  ASSERT_EQ(generated->status, 200) << Log();

  auto fold = Get("/Home/anna/admin/index.asp");
  ASSERT_TRUE(fold);
  ASSERT_EQ(fold->status, 200) << Log();
  std::vector<std::string> links;
  std::regex href("href='([^']+)'");
  for (auto it = std::sregex_iterator(fold->body.begin(), fold->body.end(), href); it != std::sregex_iterator(); ++it) {
    links.push_back((*it)[1].str());
  }
  // Without a minimum, a page with no matching links would pass the loop below unchecked.
  ASSERT_GE(links.size(), 7u) << fold->body;
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    std::string path = "/Home/anna/admin/" + link;
    // A raw space is not valid in a request line, so "a b" becomes "a%20b"; the replacement holds
    // no space, so the loop ends.
    for (size_t at; (at = path.find(' ')) != std::string::npos;) path.replace(at, 1, "%20");
    auto hop = Get(path);
    ASSERT_TRUE(hop);
    ASSERT_EQ(hop->status, 302) << hop->body << Log();
    std::string location = hop->get_header_value("Location");
    EXPECT_EQ(location.rfind("/Admin_column.asp?", 0), 0u) << location;
    // A fragment is not sent to a server, so it is cut off; with no # in the address, substr keeps
    // all of it.
    auto panel = Get(location.substr(0, location.find('#')));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->status, 200) << Log();
    EXPECT_EQ(panel->body.find("error.asp"), std::string::npos);
    EXPECT_NE(panel->body.find("id=\"edit-form\""), std::string::npos) << "the link's column is open for editing";
  }
}

TEST_F(DemoColumns, AColumnAddedEditedAndRemovedShowsInTheSiteAtOnce) {
  ASSERT_EQ(Post("/CreateWebSite.asp", "go=1&c=1&js=1")->status, 200) << Log();

  auto added = Post("/Admin_column.asp",
                    "act=add&name=Contact&tm_id=1&href=contact.htm&parent=0&content=%3Cp%3ECall+us%3C%2Fp%3E");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body << Log();
  EXPECT_NE(added->body.find("id=\"message\""), std::string::npos);
  auto page = Get("/Home/anna/contact.htm");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<p>Call us</p>"), std::string::npos) << page->body;
  EXPECT_NE(Get("/Home/anna/common/init.js")->body.find("'contact.htm'"), std::string::npos);

  auto saved = Post("/Admin_Editor.asp", "file=contact.htm&content=%3Cp%3EEdited+by+hand%3C%2Fp%3E");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200) << Log();
  // Tests equality where the check after the add only searched: the editor's text is the whole
  // page, with nothing around it.
  EXPECT_EQ(Get("/Home/anna/contact.htm")->body, "<p>Edited by hand</p>");

  // The name decodes to ../bob/index.htm, which leads out of anna's folder; the expected answer is
  // a redirect to the error page.
  auto refused = Post("/Admin_Editor.asp", "file=..%2Fbob%2Findex.htm&content=x");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 302);
  EXPECT_EQ(refused->get_header_value("Location").rfind("error.asp?msg=", 0), 0u);

  auto db = OpenDb();
  int id = db->Scalar("select id from menu where mn_href='contact.htm'").ToLong();
  // Removal takes two posts: without confirm=1 the answer is only a confirmation form.
  auto asked = Post("/Admin_column.asp", "act=remove&id=" + std::to_string(id));
  ASSERT_TRUE(asked);
  EXPECT_NE(asked->body.find("id=\"confirm\""), std::string::npos) << asked->body;
  EXPECT_EQ(Get("/Home/anna/contact.htm")->status, 200) << "kept until confirmed";
  auto removed = Post("/Admin_column.asp", "act=remove&id=" + std::to_string(id) + "&confirm=1");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200) << Log();
  EXPECT_EQ(Get("/Home/anna/contact.htm")->status, 404);
  EXPECT_EQ(Get("/Home/anna/common/init.js")->body.find("'contact.htm'"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
