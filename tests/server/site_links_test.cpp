// Links of the demo over real HTTP on a port that is not 8080: the mobile pages build their links
// from the request's Host when no domain is configured (never from a fixed port, never 0.0.0.0),
// from the configured domain when there is one, and the demo's seeded links and redirect are paths.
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

TEST_F(SiteLinks, MobileLinksFollowTheRequestsHostAndSeededLinksArePaths) {
  ASSERT_NE(port(), 8080);
  const std::string own = "http://127.0.0.1:" + std::to_string(port());
  struct Case {
    const char* host;         // the Host header sent; "" for the client's own
    std::string link_prefix;  // what every absolute link of the page starts with
  } cases[] = {
      {"", own},
      {"sites.example.org:8443", "http://sites.example.org:8443"},
      {"0.0.0.0", ""},  // every interface is no address: the links stay paths
      {"bad'host", ""},  // a valid Host that is no plain host name (a quote is refused with 400 before)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Host ") + c.host);
    httplib::Headers headers = {{"Accept", kXhtml}};
    if (*c.host) headers.emplace("Host", c.host);
    auto res = Client().Get("/wap/index.asp?userid=3&username=anna&siteid=1", headers);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    std::vector<std::string> links = LinksIn(res->body);
    ASSERT_FALSE(links.empty()) << res->body;
    bool some_site_link = false;
    for (const std::string& link : links) {
      EXPECT_EQ(link.find("8080"), std::string::npos) << link;
      EXPECT_EQ(link.find("0.0.0.0"), std::string::npos) << link;
      if (link.find("/wap/") != std::string::npos) {
        some_site_link = true;
        EXPECT_EQ(link.rfind(c.link_prefix + "/wap/", 0), 0u) << link;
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
