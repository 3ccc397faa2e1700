// A locked member's site is closed by the front over real HTTP, on the embedded database and on
// PostgreSQL: every path of its folder (static files, pages, missing names, the folder itself), of its
// language edition's folder, of its mobile site's folder and of its bound domains answers 503 with
// Retry-After, the closed-site notice, the reason given at locking and the installation's contact;
// the mobile pages answer their closed card likewise. Another member's site stays open, and after
// unlocking every path answers exactly as before. The set of locked folders and its path spellings
// are tested on their own below.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "server/webroot/locked_sites.h"
#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

constexpr const char* kClosedNotice = "&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;";
// The reason given at locking, "unpaid 欠费", as the closed page writes it.
constexpr const char* kReason = "unpaid \xE6\xAC\xA0\xE8\xB4\xB9";
constexpr const char* kReasonOnPage = "unpaid &#27424;&#36153;";
constexpr const char* kReasonOnCard = "&#x75;&#x6E;&#x70;&#x61;&#x69;&#x64;&#x20;&#x6B20;&#x8D39;";

class LockedSite : public BackendDemoServer {};

// (host, path, Accept) of every kind of path a locked member's site has.
struct Path {
  std::string host;
  std::string path;
  std::string accept = "text/html";
};

TEST_P(LockedSite, EveryPathOfTheMemberItsEditionsAndDomainsClosesWithTheReasonAndOpensAgain) {
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_FALSE(anna.empty()) << Log();
  ASSERT_EQ(PostForm(anna, "/CreateWebSite.asp", "go=1&c=1&js=1").first, 200);
  WriteAll(www() / "Home" / "anna" / "pics" / "rose.png", "\x89PNG picture");
  WriteAll(www() / "Home" / "anna" / "about.htm", "<p>about anna</p>");
  WriteAll(www() / "Home" / "anna_Eng" / "index.htm", "<p>anna in English</p>");
  WriteAll(www() / "Home" / "anna_Eng" / "site.css", "body { color: green }");
  WriteAll(www() / "waphome" / "anna" / "logo.gif", "GIF89a");
  WriteAll(www() / "Home" / "bob" / "index.htm", "<p>bob's site</p>");
  const std::string admin = LoginAs("admin", "admin123");
  for (auto [site, name] : {std::pair{3, "www.dora-garden.cn"}, std::pair{4, "en.dora-garden.cn"}}) {
    auto [status, body] = PostForm(admin, "/Admin_domain.asp?id=3",
                                   "action=bind&site=" + std::to_string(site) + "&kind=0&name=" + name);
    ASSERT_NE(body.find("id=\"done\""), std::string::npos) << body;
  }

  const std::vector<Path> closing = {
      {"panel.example", "/Home/anna/index.asp"},
      {"panel.example", "/home/anna/style.css"},
      {"panel.example", "/Home/anna/pics/rose.png"},
      {"panel.example", "/Home/anna/about.htm"},
      {"panel.example", "/Home/anna/no-such-file.htm"},
      {"panel.example", "/Home/anna"},
      {"panel.example", "/Home/anna/"},
      {"panel.example", "/%48ome/ANNA/about.htm"},
      {"panel.example", "//Home/./anna/about.htm"},
      {"panel.example", "/Home/anna_Eng/index.htm"},
      {"panel.example", "/Home/anna_eng/site.css"},
      {"panel.example", "/waphome/anna/logo.gif"},
      {"www.dora-garden.cn", "/"},
      {"www.dora-garden.cn", "/about.htm"},
      {"www.dora-garden.cn", "/pics/rose.png"},
      {"en.dora-garden.cn", "/site.css"},
  };
  const std::vector<Path> mobile = {
      {"panel.example", "/wap/index.asp?userid=3&username=anna&siteid=1", "text/vnd.wap.wml"},
      {"panel.example", "/wap/login.asp?userid=3&username=anna&siteid=1", "text/vnd.wap.wml"},
      {"panel.example", "/wap/index.asp?userid=3&username=anna&siteid=1", "application/vnd.wap.xhtml+xml,text/html"},
      {"panel.example", "/wap/newly.asp?userid=3&username=anna&siteid=1", "application/vnd.wap.xhtml+xml,text/html"},
  };
  const std::vector<Path> staying_open = {
      {"panel.example", "/Home/bob/index.htm"},
      {"panel.example", "/Home/annabel/x.htm"},
      {"panel.example", "/index.asp"},
  };
  std::map<std::string, Answer> before;
  for (const auto* list : {&closing, &mobile, &staying_open}) {
    for (const Path& p : *list) {
      Answer a = Get(p.host, p.path, p.accept);
      EXPECT_NE(a.status, 503) << p.host << p.path << Log();
      before[p.host + p.path + p.accept] = a;
    }
  }

  auto [status, body] = PostForm(admin, "/admin_userco.asp",
                                 "txtaction=lock&confirm=1&isNotUse=3&reason=" +
                                     httplib::detail::encode_query_param(CodePage::FromName("GB2312").Encode(kReason)));
  ASSERT_EQ(status, 200) << body;
  for (const Path& p : closing) {
    SCOPED_TRACE(p.host + p.path);
    Answer a = Get(p.host, p.path);
    EXPECT_EQ(a.status, 503) << a.body;
    EXPECT_EQ(a.retry_after, "3600");
    EXPECT_NE(a.body.find(kClosedNotice), std::string::npos) << a.body;
    EXPECT_NE(a.body.find(kReasonOnPage), std::string::npos) << a.body;
    EXPECT_NE(a.body.find(kContact), std::string::npos) << a.body;
  }
  for (const Path& p : mobile) {
    SCOPED_TRACE(p.path + " " + p.accept);
    Answer a = Get(p.host, p.path, p.accept);
    EXPECT_EQ(a.status, 503) << a.body << Log();
    EXPECT_EQ(a.retry_after, "3600");
    EXPECT_EQ(a.body.rfind("<?xml", 0), 0u) << a.body;
    EXPECT_NE(a.body.find("id=\"site-closed\""), std::string::npos) << a.body;
    EXPECT_NE(a.body.find(kReasonOnCard), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("id=\"closed-contact\""), std::string::npos) << a.body;
  }
  for (const Path& p : staying_open) {
    SCOPED_TRACE(p.path);
    EXPECT_EQ(Get(p.host, p.path).status, before[p.host + p.path + p.accept].status);
  }
  // The locked member still reaches its control panel.
  EXPECT_EQ(Get("panel.example", "/index.asp", "text/html", LoginAs("anna", "anna123")).status, 200);

  ASSERT_EQ(PostForm(admin, "/admin_userco.asp", "txtaction=lock&confirm=1&txtUnlock=3").first, 200);
  for (const auto* list : {&closing, &mobile, &staying_open}) {
    for (const Path& p : *list) {
      SCOPED_TRACE(p.host + p.path + " " + p.accept);
      Answer a = Get(p.host, p.path, p.accept);
      const Answer& was = before[p.host + p.path + p.accept];
      EXPECT_EQ(a.status, was.status);
      if (p.path.find("/wap/") == std::string::npos) {
        EXPECT_EQ(a.body, was.body);
      }
      EXPECT_EQ(a.body.find("id=\"closed-reason\""), std::string::npos);
    }
  }
}

// A lock without a reason closes the same paths; the page then has no reason line.
TEST_P(LockedSite, ALockWithoutAReasonShowsNone) {
  WriteAll(www() / "Home" / "anna" / "about.htm", "<p>about anna</p>");
  const std::string admin = LoginAs("admin", "admin123");
  ASSERT_EQ(PostForm(admin, "/admin_userco.asp", "txtaction=lock&confirm=1&isNotUse=3").first, 200);
  Answer a = Get("panel.example", "/Home/anna/about.htm");
  EXPECT_EQ(a.status, 503);
  EXPECT_NE(a.body.find(kClosedNotice), std::string::npos);
  EXPECT_EQ(a.body.find("id=\"closed-reason\""), std::string::npos) << a.body;
  EXPECT_NE(a.body.find(kContact), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, LockedSite, ::testing::Values("sqlite", "postgresql"), BackendName);

TEST(LockedSites, EverySpellingOfAPathInALockedFolderIsFound) {
  LockedSites locked(std::unordered_map<std::string, std::string>{{"home/anna", "why"}, {"home/anna_eng", ""}, {"waphome/anna", "why"}});
  struct Case {
    const char* path;
    bool closed;
  };
  const Case cases[] = {
      {"/Home/anna/x.css", true},      {"/home/ANNA/", true},          {"/Home/anna", true},
      {"/%48ome/%61nna/p.png", true},  {"//Home//anna/x", true},       {"/./Home/./anna/x", true},
      {"/Home\\anna\\x.htm", true},    {"/Home/anna_Eng/i.htm", true}, {"/WAPHOME/anna/l.gif", true},
      {"/Home/annabel/x", false},      {"/Home/ann/x", false},         {"/Home/", false},
      {"/", false},                    {"/wap/index.asp", false},      {"/Templet/anna/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locked.ReasonForPath(c.path).has_value(), c.closed) << c.path;
  }
  EXPECT_EQ(locked.ReasonForPath("/Home/anna/x"), std::optional<std::string>("why"));
  EXPECT_EQ(locked.ReasonForFolder("Home/Anna_Eng"), std::optional<std::string>(""));
  EXPECT_FALSE(locked.ReasonForFolder("Home/bob"));
}

}  // namespace
}  // namespace velmora::testing
