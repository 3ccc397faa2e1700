// Members' sites at their own domains over real HTTP: names bound through the panel's domain page
// route to the member's folder as the root of the name, nothing outside that folder answers there,
// an alias redirects to the primary name, unknown and malformed hosts get their own answers, and
// only the member, its agent and the administrator bind names to a site.
#include <string>
#include <vector>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// The closed-site notice of Home/close.asp, as the browser receives it (character references).
constexpr const char* kClosedNotice = "&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;";

class SiteDomain : public DemoServer {
 protected:
  void Configure(Installation& installation) override { installation.host_names = {"panel.example"}; }

  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password,
                               "application/x-www-form-urlencoded");
    return login ? SessionCookieOf(login) : "";
  }

  // Posts the form of a panel page with the session's token; the answer's status and body.
  std::pair<int, std::string> PostForm(const std::string& cookie, const std::string& path, const std::string& fields) {
    auto form = Client().Get(path, {{"Cookie", cookie}});
    if (!form) return {0, ""};
    auto res = Client().Post(path, {{"Cookie", cookie}}, fields + "&csrf_token=" + TokenIn(form->body),
                             "application/x-www-form-urlencoded");
    if (!res) return {0, ""};
    return {res->status, CodePage::FromName("GB2312").Decode(res->body)};
  }

  // Binds through the domain page; "" when bound, else the page's message (or the refusal's status).
  std::string Bind(const std::string& cookie, int member, int site, const std::string& name, int kind = 0) {
    auto [status, body] = PostForm(cookie, "/Admin_domain.asp?id=" + std::to_string(member),
                                   "action=bind&site=" + std::to_string(site) + "&kind=" + std::to_string(kind) +
                                       "&name=" + httplib::detail::encode_query_param(CodePage::FromName("GB2312").Encode(name)));
    if (status != 200) return "status " + std::to_string(status);
    if (body.find("id=\"done\"") != std::string::npos) return "";
    size_t at = body.find("id=\"message\">");
    return at == std::string::npos ? body : body.substr(at + 13, body.find("</p>", at) - at - 13);
  }

  // A raw request with the given Host header; the whole answer.
  std::string Get(const std::string& host, const std::string& path) {
    return RawExchange(port(), "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  }

  static std::string Header(const std::string& answer, const std::string& name) {
    size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    return answer.substr(at, answer.find("\r\n", at) - at);
  }
  static std::string Body(const std::string& answer) {
    size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
  }
};

TEST_F(SiteDomain, BoundNamesServeTheSiteFolderAndNothingOutsideIt) {
  WritePage("Home/anna/t/a.txt", "anna's file");
  WritePage("Home/anna_Eng/t/a.txt", "anna's English file");
  WritePage("Home/bob/b.txt", "bob's file");
  WritePage("Home/anna/t/page.asp", "<%@ LANGUAGE=\"JScript\" %>anna's page");
  WritePage("Home/anna/index.htm", "anna's home");
  std::filesystem::create_directory_symlink(www() / "Home" / "bob", www() / "Home" / "anna" / "bob");

  // The report: before binding, the name is unknown (host_names is set).
  EXPECT_EQ(RawStatus(Get("www.dora-garden.cn", "/")), 404);
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_FALSE(anna.empty()) << Log();
  ASSERT_EQ(Bind(anna, 3, 3, "WWW.Dora-Garden.CN."), "");
  ASSERT_EQ(Bind(anna, 3, 3, "dora-garden.cn", 1), "");
  ASSERT_EQ(Bind(anna, 3, 4, "en.dora-garden.cn"), "");
  EXPECT_EQ(OpenDb()->Scalar("select w_domain from website where m_id=3").TextOrEmpty(), "www.dora-garden.cn");

  struct Case {
    std::string host;
    std::string path;
    int status;
    std::string body;  // a part of the body ("" : not looked at)
  } cases[] = {
      {"www.dora-garden.cn", "/t/a.txt", 200, "anna's file"},
      {"WWW.DORA-GARDEN.CN.:" + std::to_string(port()), "/t/a.txt", 200, "anna's file"},
      {"www.dora-garden.cn", "/T/A.TXT", 200, "anna's file"},
      {"www.dora-garden.cn", "/t/page.asp", 200, "anna's page"},
      {"www.dora-garden.cn", "/", 200, "anna's home"},
      {"www.dora-garden.cn", "/t", 301, ""},
      {"en.dora-garden.cn", "/t/a.txt", 200, "anna's English file"},
      // Other members' files, the panel, the installation's files and the data folder.
      {"www.dora-garden.cn", "/../bob/b.txt", 403, ""},
      {"www.dora-garden.cn", "/%2e%2e/bob/b.txt", 403, ""},
      {"www.dora-garden.cn", "/%2E%2E%2Fbob%2Fb.txt", 403, ""},
      {"www.dora-garden.cn", "/..%5cbob%5cb.txt", 403, ""},
      {"www.dora-garden.cn", "/bob/b.txt", 404, ""},
      {"www.dora-garden.cn", "/Home/bob/b.txt", 404, ""},
      {"www.dora-garden.cn", "/Login.asp", 404, ""},
      {"www.dora-garden.cn", "/Admin_domain.asp", 404, ""},
      {"www.dora-garden.cn", "/data/velmora.db", 404, ""},
      {"www.dora-garden.cn", "/velmora.conf", 404, ""},
      {"www.dora-garden.cn", "/Templet_common/", 404, ""},
      {"en.dora-garden.cn", "/../anna/t/a.txt", 403, ""},
      // The installation's own names and the address the request came to serve the panel.
      {"panel.example", "/Login.asp", 200, ""},
      {"127.0.0.1:" + std::to_string(port()), "/Login.asp", 200, ""},
      {"panel.example", "/Home/bob/b.txt", 200, "bob's file"},
      // Names that are neither, and malformed hosts.
      {"www.other-garden.cn", "/t/a.txt", 404, "no site is bound to this name"},
      {"garden.cn", "/", 404, "no site is bound to this name"},
      {"www.dora-garden.cn.evil.example", "/", 404, "no site is bound to this name"},
      {"www.dora-garden.cn/../x", "/", 400, ""},
      {"www.dora-garden.cn:80:80", "/", 400, ""},
      {"www..dora-garden.cn", "/", 400, ""},
      {"[::1", "/", 400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.path);
    std::string answer = Get(c.host, c.path);
    EXPECT_EQ(RawStatus(answer), c.status) << answer.substr(0, 400);
    if (!c.body.empty()) {
      EXPECT_NE(Body(answer).find(c.body), std::string::npos) << answer.substr(0, 400);
    }
    if (c.host.find("dora-garden") != std::string::npos && c.status != 200) {
      EXPECT_EQ(answer.find("bob's file"), std::string::npos);
    }
  }

  // An alias answers 301 to the primary name, path and query kept.
  std::string alias = Get("Dora-Garden.CN", "/t/a.txt?x=1&y=2");
  EXPECT_EQ(RawStatus(alias), 301);
  EXPECT_EQ(Header(alias, "Location"), "//www.dora-garden.cn/t/a.txt?x=1&y=2");
  // /wap/ leads to the member's mobile home at the installation's name; an edition's to its member's.
  for (const char* host : {"www.dora-garden.cn", "en.dora-garden.cn"}) {
    std::string wap = Get(host, "/wap/");
    EXPECT_EQ(RawStatus(wap), 302) << wap;
    EXPECT_EQ(Header(wap, "Location"), "//panel.example/wap/index.asp?userid=3&username=anna");
  }
  auto home = Client().Get("/wap/index.asp?userid=3&username=anna", {{"Host", "panel.example"}});
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);

  // Unbinding the primary name takes its alias with it, and the names stop answering at once.
  auto [asked_status, asked] = PostForm(anna, "/Admin_domain.asp?id=3", "action=unbind&name=www.dora-garden.cn");
  EXPECT_EQ(asked_status, 200);
  EXPECT_NE(asked.find("id=\"confirm\""), std::string::npos) << "asked first in the page";
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from site_domain where d_name='www.dora-garden.cn'").ToLong(), 1)
      << "still bound until confirmed";
  auto [status, body] = PostForm(anna, "/Admin_domain.asp?id=3", "action=unbind&name=www.dora-garden.cn&confirm=1");
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("id=\"done\""), std::string::npos) << body;
  EXPECT_EQ(RawStatus(Get("www.dora-garden.cn", "/t/a.txt")), 404);
  EXPECT_EQ(RawStatus(Get("dora-garden.cn", "/t/a.txt")), 404);
  EXPECT_EQ(RawStatus(Get("en.dora-garden.cn", "/t/a.txt")), 200);
  EXPECT_EQ(OpenDb()->Scalar("select w_domain from website where m_id=3").TextOrEmpty(), "");
}

TEST_F(SiteDomain, ALockedMembersDomainShowsTheClosedSite) {
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_EQ(PostForm(anna, "/CreateWebSite.asp", "go=1&c=1&js=1").first, 200);
  const std::string admin = LoginAs("admin", "admin123");
  ASSERT_EQ(Bind(admin, 3, 3, "www.dora-garden.cn"), "");
  std::string open = Get("www.dora-garden.cn", "/");
  EXPECT_EQ(RawStatus(open), 200) << open.substr(0, 600);
  EXPECT_EQ(Body(open).find(kClosedNotice), std::string::npos);
  PostForm(admin, "/admin_userco.asp", "txtaction=lock&confirm=1&isNotUse=3");
  ASSERT_EQ(OpenDb()->Scalar("select m_lock from member where id=3").ToLong(), 1);
  std::string closed = Get("www.dora-garden.cn", "/");
  EXPECT_EQ(RawStatus(closed), 503);
  EXPECT_NE(Body(closed).find(kClosedNotice), std::string::npos) << closed.substr(0, 600);
}

TEST_F(SiteDomain, TheMemberItsAgentAndTheAdministratorBindOthersAreRefused) {
  // carl moves to the administrator's care, so agent1 no longer manages him.
  OpenDb()->Execute("update member set m_AgentName=1 where id=6");
  const std::string anna = LoginAs("anna", "anna123");
  const std::string agent = LoginAs("agent1", "agent123");
  const std::string admin = LoginAs("admin", "admin123");
  const std::string bob = LoginAs("bob", "bob123");
  struct Case {
    const std::string& who;
    int member;
    int site;
    std::string name;
    bool bound;
  } cases[] = {
      {anna, 3, 3, "www.anna.example", true},       // the member, its own site
      {anna, 3, 4, "en.anna.example", true},        // and its edition
      {anna, 5, 5, "www.bob-by-anna.example", false},  // another member's site
      {anna, 3, 5, "www.bob-by-anna.example", false},  // another site under its own id
      {agent, 5, 5, "www.bob.example", true},       // an agent, its member's site
      {agent, 6, 6, "www.carl-by-agent.example", false},  // a member of someone else
      {admin, 6, 6, "www.carl.example", true},      // the administrator, any
      {bob, 3, 3, "www.anna-by-bob.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result = Bind(c.who, c.member, c.site, c.name);
    if (c.bound) {
      EXPECT_EQ(result, "");
    } else {
      EXPECT_NE(result, "");
    }
    EXPECT_EQ(OpenDb()->Scalar("select count(*) from site_domain where d_name=?", {Variant(c.name)}).ToLong(),
              c.bound ? 1 : 0);
  }
  // Unbinding another's name is refused as well.
  PostForm(bob, "/Admin_domain.asp?id=5", "action=unbind&name=www.anna.example&confirm=1");
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from site_domain where d_name='www.anna.example'").ToLong(), 1);
  // A bind without the request token changes nothing.
  auto res = Client().Post("/Admin_domain.asp?id=3", {{"Cookie", anna}}, "action=bind&site=3&kind=1&name=anna.example",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from site_domain where d_name='anna.example'").ToLong(), 0);
}

TEST_F(SiteDomain, NamesThatCannotBeBoundAreRefusedWithTheirReason) {
  const std::string anna = LoginAs("anna", "anna123");
  const std::string agent = LoginAs("agent1", "agent123");
  ASSERT_EQ(Bind(anna, 3, 3, "www.anna.example"), "");
  struct Case {
    const std::string& who;
    int member;
    int kind;
    std::string name;
    std::string reason;
  } cases[] = {
      {anna, 3, 1, "panel.example", "本系统自己的域名"},
      {anna, 3, 1, "PANEL.example.", "本系统自己的域名"},
      {agent, 5, 0, "www.anna.example", "已绑定到其他网站"},
      {agent, 5, 0, "WWW.ANNA.EXAMPLE", "已绑定到其他网站"},
      {anna, 3, 0, "www.anna.example", "已绑定到这个网站"},
      {anna, 3, 0, "www2.anna.example", "已有主域名"},
      {agent, 5, 1, "bob.example", "请先为该网站绑定主域名"},
      {anna, 3, 1, "anna.example:8080", "端口"},
      {anna, 3, 1, "10.0.0.1", "IP"},
      {anna, 3, 1, "*.anna.example", "通配符"},
      {anna, 3, 1, "anna..example", "空的一节"},
      {anna, 3, 1, std::string(64, 'a') + ".example", "63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(Bind(c.who, c.member, c.member, c.name, c.kind).find(c.reason), std::string::npos);
  }
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from site_domain").ToLong(), 1);
  // An internationalised name is stored in its ASCII form and routes from either.
  ASSERT_EQ(Bind(anna, 3, 3, "bücher.example", 1), "");
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from site_domain where d_name='xn--bcher-kva.example'").ToLong(), 1);
  EXPECT_EQ(RawStatus(Get("xn--bcher-kva.example", "/")), 301);
}

class SiteSuffix : public SiteDomain {
 protected:
  void Configure(Installation& installation) override {
    SiteDomain::Configure(installation);
    installation.site_suffix = "sites.example";
  }
};

TEST_F(SiteSuffix, EveryMembersSiteAnswersUnderTheSuffix) {
  WritePage("Home/anna/t/a.txt", "anna's file");
  WritePage("Home/anna_Eng/t/a.txt", "anna's English file");
  struct Case {
    std::string host;
    int status;
    std::string body;
  } cases[] = {
      {"anna.sites.example", 200, "anna's file"},
      {"ANNA.Sites.Example.", 200, "anna's file"},
      {"anna_eng.sites.example", 200, "anna's English file"},
      {"nobody.sites.example", 404, "no site is bound to this name"},
      {"x.anna.sites.example", 404, "no site is bound to this name"},
      {"sites.example", 404, "no site is bound to this name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string answer = Get(c.host, "/t/a.txt");
    EXPECT_EQ(RawStatus(answer), c.status) << answer.substr(0, 400);
    EXPECT_NE(Body(answer).find(c.body), std::string::npos) << answer.substr(0, 400);
  }
  // Names under the suffix are the installation's: none can be bound.
  const std::string anna = LoginAs("anna", "anna123");
  EXPECT_NE(Bind(anna, 3, 3, "bob.sites.example").find("本系统自己的域名"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
