// What members write never runs with the installation's powers: hostile values entered by a member
// go through a real generation of the demo site and come out as data, over real HTTP.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/database/connection.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

std::string SessionCookieOf(const httplib::Result& res) {
  for (size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
    std::string cookie = res->get_header_value("Set-Cookie", i);
    if (cookie.rfind(std::string(kSessionCookie) + "=", 0) == 0) return cookie.substr(0, cookie.find(';'));
  }
  return "";
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.insert(line);
  }
  return out;
}

// A value that tries every way out of a string, a script block and a page.
const std::string kHostile =
    "q\"uote\" %> <% Response.Write(\"PW\" + \"NED\") %> <!--#include virtual=\"/conn.asp\"-->\r\n"
    "line2 & 中文 \xE2\x80\xA8 '; end<";

class MemberSite : public DemoServer {
 protected:
  std::unique_ptr<Connection> OpenDb() {
    Installation inst = Installation::Load(root() / "velmora.conf");
    auto db = std::make_unique<Connection>(DatabaseConfig{inst.data_dir, inst.db_user, inst.db_password});
    db->Open("driver={SQL Server};server=sqlite;uid=" + inst.db_user + ";pwd=" + inst.db_password +
             ";database=velmora");
    return db;
  }

  std::string LoginAs(const std::string& name, const std::string& password) {
    httplib::Client client = Client();
    auto login = client.Post("/Login.asp", "username=" + name + "&password=" + password,
                             "application/x-www-form-urlencoded");
    EXPECT_TRUE(login);
    return login ? SessionCookieOf(login) : "";
  }

  // Generates anna's site (menus, const.asp, init.js) from the control panel as anna.
  void GenerateAnna() {
    std::string cookie = LoginAs("anna", "anna123");
    ASSERT_FALSE(cookie.empty()) << Log();
    // Generation is a POST of the page's form, with the session's request token that the form holds.
    auto form = Client().Get("/CreateWebSite.asp", {{"Cookie", cookie}});
    ASSERT_TRUE(form);
    const std::string marker = "name=\"csrf_token\" value=\"";
    size_t at = form->body.find(marker);
    ASSERT_NE(at, std::string::npos) << form->body;
    std::string token = form->body.substr(at + marker.size(), 64);
    auto res = Client().Post("/CreateWebSite.asp", {{"Cookie", cookie}}, "go=1&c=1&js=1&csrf_token=" + token,
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << Log();
    ASSERT_NE(res->body.find("class=\"ok\""), std::string::npos) << res->body;
  }

  // The body of a page of the installation's code page, as UTF-8.
  std::string GetText(const std::string& path, int* status = nullptr) {
    auto res = Client().Get(path);
    if (!res) return "<no answer>";
    if (status) *status = res->status;
    return CodePage::FromName("GB2312").Decode(res->body);
  }
};

TEST_F(MemberSite, HostileValuesAreWrittenAsDataIntoEveryGeneratedFile) {
  {
    auto db = OpenDb();
    db->Execute(
        "update website set w_LogoHref=?, w_LogoTitle=?, w_CompanyText=?, w_Title=?, w_FootNote=?, w_ICP=? "
        "where m_id=3",
        {Variant(kHostile), Variant(kHostile), Variant(kHostile), Variant(kHostile), Variant(kHostile),
         Variant(kHostile)});
    db->Execute("update menu set mn_name=?, mn_href=?, mn_content=? where id in (1, 2, 5, 6)",
                {Variant(kHostile), Variant(kHostile), Variant(kHostile)});
    db->Execute("insert into attrib (m_id, k_type, k_name, k_value) values (3, 'site', 'evil', ?)",
                {Variant(kHostile)});
    // Rows whose type and name cannot make a name of the script give no line.
    for (const char* type : {"1st", "_x", "a-b", "a\"b"}) {
      db->Execute("insert into attrib (m_id, k_type, k_name, k_value) values (3, ?, 'n', 'v')", {Variant(type)});
    }
  }
  GenerateAnna();

  // const.asp defines exactly its names, each holding the member's value as data.
  WritePage("Home/anna/t_base.asp",
            "<%@ LANGUAGE=\"JScript\" %><% for (var k in this) Response.Write(k + \"\\n\"); %>");
  WritePage("Home/anna/t_const.asp",
            "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"const.asp\"-->"
            "<% for (var k in this) Response.Write(k + \"\\n\"); %>");
  int status = 0;
  std::set<std::string> base = Lines(GetText("/Home/anna/t_base.asp", &status));
  ASSERT_EQ(status, 200) << Log();
  std::set<std::string> with_const = Lines(GetText("/Home/anna/t_const.asp", &status));
  ASSERT_EQ(status, 200) << Log();
  std::vector<std::string> defined;
  std::set_difference(with_const.begin(), with_const.end(), base.begin(), base.end(), std::back_inserter(defined));
  EXPECT_EQ(defined, (std::vector<std::string>{"HomeId", "HomePage", "WebServer", "WebSiteID", "WebUserID",
                                               "WebUserName", "arrMenu", "arrMenu_code", "arrMenu_href",
                                               "arrMenu_id", "counter_Type", "site_evil", "website_slogan"}));

  // Line ends are dropped from string values; everything else arrives as it was entered.
  std::string one_line = kHostile;
  one_line.erase(std::remove_if(one_line.begin(), one_line.end(), [](char c) { return c == '\r' || c == '\n'; }),
                 one_line.end());
  WritePage("Home/anna/t_values.asp",
            "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"const.asp\"-->"
            "<% Response.Write(site_evil + \"\\n\" + HomePage + \"\\n\" + arrMenu[1] + \"\\n\" + arrMenu_href[1] +"
            " \"\\n\" + arrMenu.length); %>");
  std::string values = GetText("/Home/anna/t_values.asp", &status);
  values.erase(0, values.find_first_not_of("\r\n"));  // the line ends after const.asp's script block
  EXPECT_EQ(values, one_line + "\n" + one_line + "\n" + one_line + "\n" + one_line + "\n8");
  EXPECT_EQ(status, 200) << Log();

  // The root page and the control-panel menu carry the values as text, never as script.
  std::string sitemap = GetText("/Home/anna/sitemap.asp", &status);
  EXPECT_EQ(status, 200) << Log();
  EXPECT_EQ(sitemap.find("PWNED"), std::string::npos) << sitemap;
  EXPECT_NE(sitemap.find("&lt;% Response.Write(\"PW\" + \"NED\") %>"), std::string::npos) << sitemap;
  EXPECT_EQ(sitemap.find("strSQLPassword"), std::string::npos);
  std::string admin = GetText("/Home/anna/admin/index.asp", &status);
  EXPECT_EQ(status, 200) << Log();
  EXPECT_EQ(admin.find("PWNED"), std::string::npos) << admin;
  EXPECT_NE(admin.find("&lt;!--#include virtual"), std::string::npos) << admin;
}

TEST_F(MemberSite, OrdinaryValuesGenerateTheSameBytesAsBefore) {
  GenerateAnna();
  std::string constants = ReadAll(www() / "Home/anna/const.asp");
  std::string gb = CodePage::FromName("GB2312").Decode(constants);
  EXPECT_NE(gb.find("Const WebUserName=\"anna\"\r\n"), std::string::npos) << gb;
  EXPECT_NE(gb.find("counter_Type=\"c1\"\r\nwebsite_slogan=\"花开四季\"\r\n"), std::string::npos) << gb;
  EXPECT_NE(gb.find(" arrMenu(1)=\"公司简介\"\r\n arrMenu_id(1)=\"1\"\r\n"), std::string::npos) << gb;
  std::string sitemap = CodePage::FromName("GB2312").Decode(ReadAll(www() / "Home/anna/sitemap.asp"));
  EXPECT_NE(sitemap.find("<div class=\"foot\">版权所有 安娜花店 (标准版)</div>"), std::string::npos) << sitemap;
}

TEST_F(MemberSite, SessionIdIsANumberOfItsOwnNeverTheCookie) {
  WritePage("t/id.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Session(\"seen\", 1); %><%= typeof Session.SessionID %>:"
            "<%= Session.SessionID %>");
  httplib::Client client = Client();
  auto first = client.Get("/t/id.asp");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << Log();
  std::string cookie = SessionCookieOf(first);
  ASSERT_FALSE(cookie.empty());
  const std::string secret = cookie.substr(cookie.find('=') + 1);
  ASSERT_EQ(first->body.rfind("number:", 0), 0u) << first->body;
  const std::string number = first->body.substr(7);
  EXPECT_EQ(number.size(), 9u) << number;
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
  EXPECT_EQ(first->body.find(secret), std::string::npos);

  auto again = client.Get("/t/id.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, first->body);  // the same session keeps its number
  auto other = client.Get("/t/id.asp");
  ASSERT_TRUE(other);
  EXPECT_NE(other->body, first->body);
}

}  // namespace
}  // namespace velmora::testing
