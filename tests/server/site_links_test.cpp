// Links of the demo over real HTTP on a port that is not 8080: the mobile pages' links are
// root-relative paths when no domain is configured, whatever Host the request names (never a fixed
// port, never 0.0.0.0, never the client's choice of host), and start with the configured domain
// when there is one; the demo's seeded links and redirect are paths, and so is the entry page that
// the mobile site's creation writes.
#include <string>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

constexpr const char* kXhtml = "application/vnd.wap.xhtml+xml,text/html";

// Every href and src value of the text.
std::vector<std::string> LinksIn(const std::string& text) {
  std::vector<std::string> links;
  for (const char* attribute : {"href=\"", "src=\""}) {
    for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
      size_t start = at + std::string(attribute).size();
      links.push_back(text.substr(start, text.find('"', start) - start));
    }
  }
  return links;
}

class SiteLinks : public DemoServer {};

TEST_F(SiteLinks, MobileLinksArePathsWhateverTheHostAndSeededLinksArePaths) {
  ASSERT_NE(port(), 8080);
  for (const char* host : {"", "sites.example.org:8443", "0.0.0.0", "bad'host"}) {
    SCOPED_TRACE(std::string("Host ") + host);
    httplib::Headers headers = {{"Accept", kXhtml}};
    if (*host) headers.emplace("Host", host);
    auto res = Client().Get("/wap/index.asp?userid=3&username=anna&siteid=1", headers);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    std::vector<std::string> links = LinksIn(res->body);
    ASSERT_FALSE(links.empty()) << res->body;
    bool some_site_link = false;
    for (const std::string& link : links) {
      EXPECT_EQ(link.find("8080"), std::string::npos) << link;
      EXPECT_EQ(link.find("0.0.0.0"), std::string::npos) << link;
      EXPECT_EQ(link.find("http"), std::string::npos) << link;
      if (link.find("/wap/") != std::string::npos) {
        some_site_link = true;
        EXPECT_EQ(link.rfind("/wap/", 0), 0u) << link;
      }
    }
    EXPECT_TRUE(some_site_link) << res->body;
    // The seeded link to the member's web site is a path of this site.
    EXPECT_NE(res->body.find("href=\"/home/anna/index.asp\""), std::string::npos) << res->body;
  }

  // The demo's mobile entry page sends the visitor on by path, whatever the port.
  auto entry = Client().Get("/waphome/anna/index.asp");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->status, 302);
  EXPECT_EQ(entry->get_header_value("Location"), "/wap/index.asp?userid=3&username=anna");
}

// The mobile site's entry page is written once and read by every later visitor: a Host header of
// the panel request that created it never reaches the file.
TEST_F(SiteLinks, CreatingTheMobileSiteWritesAPathWhateverTheHost) {
  auto login = Client().Post("/Login.asp", "username=anna&password=anna123", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  const std::string cookie = SessionCookieOf(login);
  ASSERT_FALSE(cookie.empty());
  auto form = Client().Get("/adminmanage_site.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(form);
  const std::string token = TokenIn(form->body);
  ASSERT_FALSE(token.empty()) << form->body;
  auto created = Client().Post("/adminmanage_site.asp", {{"Cookie", cookie}, {"Host", "10.0.0.5:8080"}},
                               "templeteid=1&csrf_token=" + token, "application/x-www-form-urlencoded");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << Log();
  const std::string entry = ReadAll(www() / "waphome" / "anna" / "index.asp");
  EXPECT_NE(entry.find("response.Redirect(\"/wap/index.asp?userid=3&username=anna\")"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("10.0.0.5"), std::string::npos) << entry;

  auto visit = Client().Get("/waphome/anna/index.asp");
  ASSERT_TRUE(visit);
  EXPECT_EQ(visit->status, 302);
  EXPECT_EQ(visit->get_header_value("Location"), "/wap/index.asp?userid=3&username=anna");
}

class ConfiguredDomain : public DemoServer {
  void Configure(Installation& installation) override { installation.domain = "http://wap.example.com/"; }
};

TEST_F(ConfiguredDomain, MobileLinksUseTheConfiguredDomain) {
  auto res = Client().Get("/wap/index.asp?userid=3&username=anna&siteid=1", {{"Accept", kXhtml}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  bool some_site_link = false;
  for (const std::string& link : LinksIn(res->body)) {
    if (link.find("/wap/") == std::string::npos) continue;
    some_site_link = true;
    EXPECT_EQ(link.rfind("http://wap.example.com/wap/", 0), 0u) << link;
  }
  EXPECT_TRUE(some_site_link) << res->body;
}

}  // namespace
}  // namespace velmora::testing
