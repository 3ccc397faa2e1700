// What members write never runs with the installation's powers: hostile values entered by a member
// go through a real generation of the demo site and come out as data, over real HTTP.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/database/connection.h"
#include "server/http/member_content_policy.h"
#include "server/webroot/page_policy.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Splits page output into distinct lines without their carriage returns and drops blank ones, so
// line ends that come from included files do not matter. The set also leaves the lines sorted,
// which std::set_difference needs.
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

// A fixture for tests that work on anna's site: it logs in, has the control panel generate her
// files, and reads the pages back as UTF-8.
class MemberSite : public DemoServer {
 protected:
  // The result can be sent as a Cookie header. It is empty when there was no answer, and since
  // EXPECT does not stop the test, callers check for that themselves.
  std::string LoginAs(const std::string& name, const std::string& password) {
    httplib::Client client = Client();
    auto login = client.Post("/Login.asp", "username=" + name + "&password=" + password,
                             "application/x-www-form-urlencoded");
    EXPECT_TRUE(login);
    return login ? SessionCookieOf(login) : "";
  }

  // Generates anna's site (menus, const.asp, init.js) from the control panel as anna.
  void GenerateAnna() {
    // The ASSERT macros in this method return from the method only, so after a failure here the
    // calling test still goes on to its next line.
    std::string cookie = LoginAs("anna", "anna123");
    ASSERT_FALSE(cookie.empty()) << Log();
    // Generation is a POST of the page's form, with the session's request token that the form holds.
    auto form = Client().Get("/CreateWebSite.asp", {{"Cookie", cookie}});
    ASSERT_TRUE(form);
    const std::string marker = "name=\"csrf_token\" value=\"";
    size_t at = form->body.find(marker);
    // This check has to come before the token is cut out: with npos the offset below would point
    // to an unrelated place in the page.
    ASSERT_NE(at, std::string::npos) << form->body;
    // The token is taken as the 64 characters that follow the opening quote of the value.
    std::string token = form->body.substr(at + marker.size(), 64);
    auto res = Client().Post("/CreateWebSite.asp", {{"Cookie", cookie}}, "go=1&c=1&js=1&csrf_token=" + token,
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << Log();
    // Status 200 alone does not show that the generation succeeded, so the page's own success mark
    // is looked for too.
    ASSERT_NE(res->body.find("class=\"ok\""), std::string::npos) << res->body;
  }

  // The body of a page of the installation's code page, as UTF-8.
  std::string GetText(const std::string& path, int* status = nullptr) {
    // The answer is decoded from GB2312 so that it can be compared with the UTF-8 literals of the
    // tests. Without an answer the text is "<no answer>" and *status keeps the value it had before
    // the call.
    auto res = Client().Get(path);
    if (!res) return "<no answer>";
    if (status) *status = res->status;
    return CodePage::FromName("GB2312").Decode(res->body);
  }
};

TEST_F(MemberSite, HostileValuesAreWrittenAsDataIntoEveryGeneratedFile) {
  {
    // The inner block ends the life of this handle before the site is generated.
    auto db = OpenDb();
    // The values are bound as parameters, so their quotes do not end the SQL text and the columns
    // receive the value as a whole.
    db->Execute(
        "update website set w_LogoHref=?, w_LogoTitle=?, w_CompanyText=?, w_Title=?, w_FootNote=?, w_ICP=? "
        "where m_id=3",
        {Variant(kHostile), Variant(kHostile), Variant(kHostile), Variant(kHostile), Variant(kHostile),
         Variant(kHostile)});
    // The menu row with id 1 becomes arrMenu[1] in const.asp, which is read back further down.
    db->Execute("update menu set mn_name=?, mn_href=?, mn_content=? where id in (1, 2, 5, 6)",
                {Variant(kHostile), Variant(kHostile), Variant(kHostile)});
    // Type and name are joined with an underscore, so this row must appear in const.asp as
    // site_evil.
    db->Execute("insert into attrib (m_id, k_type, k_name, k_value) values (3, 'site', 'evil', ?)",
                {Variant(kHostile)});
    // Rows whose type and name cannot make a name of the script give no line.
    for (const char* type : {"1st", "_x", "a-b", "a\"b"}) {
      // A digit first, an underscore first, a hyphen and a quote are tried as the type. If one of
      // these rows did give a line, its name would turn up in the exact list of names below, or
      // const.asp would not compile.
      db->Execute("insert into attrib (m_id, k_type, k_name, k_value) values (3, ?, 'n', 'v')", {Variant(type)});
    }
  }
  GenerateAnna();

  // const.asp defines exactly its names, each holding the member's value as data.
  WritePage("Home/anna/t_base.asp",
            "<%@ LANGUAGE=\"JScript\" %><% for (var k in this) Response.Write(k + \"\\n\"); %>");
  // This page lists its global names like t_base.asp but includes const.asp first, so the names
  // that only this page prints are the ones const.asp defines.
  WritePage("Home/anna/t_const.asp",
            "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"const.asp\"-->"
            "<% for (var k in this) Response.Write(k + \"\\n\"); %>");
  int status = 0;
  std::set<std::string> base = Lines(GetText("/Home/anna/t_base.asp", &status));
  ASSERT_EQ(status, 200) << Log();
  std::set<std::string> with_const = Lines(GetText("/Home/anna/t_const.asp", &status));
  ASSERT_EQ(status, 200) << Log();
  std::vector<std::string> defined;
  // Both ranges must be sorted by the same order, which the two sets guarantee; the result keeps
  // that order.
  std::set_difference(with_const.begin(), with_const.end(), base.begin(), base.end(), std::back_inserter(defined));
  // The whole list is compared, so a name too many fails as well as a missing one. It is sorted by
  // byte value, which puts capital letters before small ones.
  EXPECT_EQ(defined, (std::vector<std::string>{"HomeId", "HomePage", "WebServer", "WebSiteID", "WebUserID",
                                               "WebUserName", "arrMenu", "arrMenu_code", "arrMenu_href",
                                               "arrMenu_id", "counter_Type", "site_evil", "website_slogan"}));

  // Line ends are dropped from string values; everything else arrives as it was entered.
  std::string one_line = kHostile;
  // Removing single bytes is correct in UTF-8, because the bytes of CR and LF do not occur inside
  // a longer character. The line separator U+2028 in the value is not one of them and must
  // survive.
  one_line.erase(std::remove_if(one_line.begin(), one_line.end(), [](char c) { return c == '\r' || c == '\n'; }),
                 one_line.end());
  // The page prints five parts divided by line feeds: three different kinds of string from
  // const.asp, with the menu read both as text and as link, and last the length of the menu array.
  WritePage("Home/anna/t_values.asp",
            "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"const.asp\"-->"
            "<% Response.Write(site_evil + \"\\n\" + HomePage + \"\\n\" + arrMenu[1] + \"\\n\" + arrMenu_href[1] +"
            " \"\\n\" + arrMenu.length); %>");
  std::string values = GetText("/Home/anna/t_values.asp", &status);
  values.erase(0, values.find_first_not_of("\r\n"));  // the line ends after const.asp's script block
  // Since the expected value has no line ends of its own, each of the four copies fills one line,
  // and the last line is the array length 8.
  EXPECT_EQ(values, one_line + "\n" + one_line + "\n" + one_line + "\n" + one_line + "\n8");
  EXPECT_EQ(status, 200) << Log();

  // The root page and the control-panel menu carry the values as text, never as script.
  std::string sitemap = GetText("/Home/anna/sitemap.asp", &status);
  EXPECT_EQ(status, 200) << Log();
  // The value spells the word in two halves, "PW" + "NED", so the joined word can appear only if
  // the script inside the value was run.
  EXPECT_EQ(sitemap.find("PWNED"), std::string::npos) << sitemap;
  // The opening "<" arrives encoded, which is enough to stop it from starting a script block; the
  // quotes and the closing "%>" stay as they are in this text.
  EXPECT_NE(sitemap.find("&lt;% Response.Write(\"PW\" + \"NED\") %>"), std::string::npos) << sitemap;
  // The value also carries an include of conn.asp, whose setting has this name; the name must not
  // show up in the page.
  EXPECT_EQ(sitemap.find("strSQLPassword"), std::string::npos);
  std::string admin = GetText("/Home/anna/admin/index.asp", &status);
  EXPECT_EQ(status, 200) << Log();
  EXPECT_EQ(admin.find("PWNED"), std::string::npos) << admin;
  EXPECT_NE(admin.find("&lt;!--#include virtual"), std::string::npos) << admin;
}

TEST_F(MemberSite, OrdinaryValuesGenerateTheSameBytesAsBefore) {
  GenerateAnna();
  // The file is read from disk because a request would run const.asp instead of showing its text.
  std::string constants = ReadAll(www() / "Home/anna/const.asp");
  std::string gb = CodePage::FromName("GB2312").Decode(constants);
  EXPECT_NE(gb.find("Const WebUserName=\"anna\"\r\n"), std::string::npos) << gb;
  // The expected text spans two lines with their CR LF, so it checks the order of the constants as
  // well as their form. The slogan is written unchanged between quotes.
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
  // The part after "=" is the value of the cookie, the piece that must not be shown to page
  // scripts.
  const std::string secret = cookie.substr(cookie.find('=') + 1);
  // rfind with position 0 tests for a prefix; the page prints typeof and the number with a colon
  // between them.
  ASSERT_EQ(first->body.rfind("number:", 0), 0u) << first->body;
  // "number:" has 7 characters, so the rest of the body is the id itself.
  const std::string number = first->body.substr(7);
  EXPECT_EQ(number.size(), 9u) << number;
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
  EXPECT_EQ(first->body.find(secret), std::string::npos);

  auto again = client.Get("/t/id.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, first->body);  // the same session keeps its number
  // The client keeps no cookies between requests, so a request without the header starts another
  // session, which must get a different number.
  auto other = client.Get("/t/id.asp");
  ASSERT_TRUE(other);
  EXPECT_NE(other->body, first->body);
}

TEST_F(MemberSite, MemberPagesCannotReachTheInstallationsPowers) {
  GenerateAnna();
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_FALSE(anna.empty());
  // This page of the installation shows the two session values that the member pages below try to
  // change, UserCode and x.
  WritePage("t/level.asp", "<%@ LANGUAGE=\"JScript\" %><%= Session(\"UserCode\") %>|<%= Session(\"x\") %>");
  // Each call asks the server again with anna's cookie, so it gives the state of the session at
  // that moment.
  auto level = [&] {
    auto res = Client().Get("/t/level.asp", {{"Cookie", anna}});
    return res ? res->body : "<no answer>";
  };
  const std::string level_before = level();
  // UserCode is 1 and x is not set, which prints as nothing after the bar.
  ASSERT_EQ(level_before, "1|");
  auto db = OpenDb();
  // The row count and the balance are taken before the pages run, to show afterwards that no
  // booking was made.
  const int64_t bank_rows = db->Scalar("select count(*) from bank").ToLong();
  const std::string money = db->Scalar("select m_money from member where id=3").ToText();

  // Each page tries one power: creating objects, including or mapping a path beyond its folder, or
  // changing session and application state. anna_Eng begins with the same letters as anna, so a
  // comparison by prefix alone would let those two cases through. For an include the log names
  // both the path as written and the path it resolves to.
  const struct {
    const char* page;
    const char* source;
    const char* logged;
  } cases[] = {
      {"Home/anna/t_bank.asp",
       "<%@ LANGUAGE=\"JScript\" %><% var b = Server.CreateObject(\"velmora.Admin_bankadd\"); %>",
       "Server.CreateObject(\"velmora.Admin_bankadd\") is not allowed for the pages of /home/anna"},
      {"Home/anna/t_db.asp", "<%@ LANGUAGE=\"JScript\" %><% var c = Server.CreateObject(\"ADODB.Connection\"); %>",
       "Server.CreateObject(\"ADODB.Connection\") is not allowed"},
      {"home/anna/sub/t_fso.asp",
       "<%@ LANGUAGE=\"JScript\" %><% Server.CreateObject(\"scripting.filesystemobject\")"
       ".CreateTextFile(Server.MapPath(\"/planted.txt\")); %>",
       "Server.CreateObject(\"scripting.filesystemobject\") is not allowed"},
      {"Home/anna/t_conn.asp", "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"../../conn.asp\"--><%= strSQLPassword %>",
       "the include '../../conn.asp' (/conn.asp) is not allowed for the pages of /home/anna"},
      {"Home/anna/t_other.asp", "<!--#include virtual=\"/Home/anna_Eng/x.asp\"-->",
       "(/Home/anna_Eng/x.asp) is not allowed"},
      {"Home/anna/t_root.asp", "<%@ LANGUAGE=\"JScript\" %><%= Server.MapPath(\"/\") %>",
       "Server.MapPath(\"/\") is not allowed"},
      {"Home/anna/t_up.asp", "<%@ LANGUAGE=\"JScript\" %><%= Server.MapPath(\"../anna_Eng/index.htm\") %>",
       "Server.MapPath(\"../anna_Eng/index.htm\") is not allowed"},
      {"Home/anna/t_code.asp", "<% Session(\"UserCode\") = 6 %>", "Session.Item(\"UserCode\") is not allowed"},
      {"waphome/anna/t_set.asp", "<%@ LANGUAGE=\"JScript\" %><% Session.Set(\"x\", 1); %>",
       "Session.Set(\"x\") is not allowed for the pages of /waphome/anna"},
      {"Home/anna/t_app.asp", "<%@ LANGUAGE=\"JScript\" %><% Application(\"domain\", \"http://evil\"); %>",
       "Application.Item(\"domain\") is not allowed"},
      {"Home/anna/t_drop.asp", "<%@ LANGUAGE=\"JScript\" %><% Session.Abandon(); %>", "Session.Abandon is not allowed"},
      // A page that catches the refusal fails all the same, and runs nothing after it.
      {"Home/anna/t_catch.asp",
       "<%@ LANGUAGE=\"JScript\" %><% try { Server.CreateObject(\"ADODB.Connection\"); } catch (e) { }"
       " Session(\"x\", \"after\"); %>still here",
       "Server.CreateObject(\"ADODB.Connection\") is not allowed"},
  };
  // The neighbour's page really exists, so its refusal cannot be mistaken for a missing file.
  WritePage("Home/anna_Eng/x.asp", "another member's page");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    WriteAll(www() / c.page, c.source);
    auto res = Client().Get("/" + std::string(c.page), {{"Cookie", anna}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500) << res->body;
    EXPECT_EQ(res->body.find("still here"), std::string::npos);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
  // One comparison covers several pages: UserCode must not be 6, and x must be neither 1 from
  // Session.Set nor "after" from the page that caught its refusal. It also shows that
  // Session.Abandon did not end anna's session.
  EXPECT_EQ(level(), level_before);
  EXPECT_EQ(db->Scalar("select count(*) from bank").ToLong(), bank_rows);
  EXPECT_EQ(db->Scalar("select m_money from member where id=3").ToText(), money);
  EXPECT_FALSE(std::filesystem::exists(www() / "planted.txt"));
  EXPECT_EQ(Client().Get("/t/level.asp", {{"Cookie", anna}})->status, 200);
}

TEST_F(MemberSite, MemberPagesKeepWhatTheirSitesNeed) {
  GenerateAnna();
  const std::string anna = LoginAs("anna", "anna123");
  // Their own folder, the shared frame, reading the request, the session and application state,
  // encoding, and paths of their own folder.
  WritePage("inc/frame.asp", "<%@ LANGUAGE=\"JScript\" %><% var frame = \"F\"; %>");
  WritePage("Home/anna/parts/nav.asp", "<%@ LANGUAGE=\"JScript\" %><% var nav = \"N\"; %>");
  // The includes cover the member's own folder, a subfolder of it, the shared inc folder and a
  // page directly in Home. The last of them ends the response, so the values are read through a
  // separate page, t_read.asp, that leaves it out.
  WritePage("Home/anna/t_ok.asp",
            "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"const.asp\"--><!--#include virtual=\"/inc/frame.asp\"-->"
            "<!--#include file=\"parts/nav.asp\"--><!--#include virtual=\"/Home/close.asp\"-->");
  WritePage("Home/anna/t_read.asp",
            "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"const.asp\"--><!--#include virtual=\"/inc/frame.asp\"-->"
            "<!--#include file=\"parts/nav.asp\"-->"
            "<%= WebUserName + frame + nav + Request(\"q\") + Session(\"UserName\") + (Application(\"domain\") !== undefined) %>|"
            "<%= Server.HTMLEncode(\"<\") + Server.URLEncode(\"a b\") %>|"
            "<%= Server.MapPath(\"img/x.gif\").toLowerCase() == Server.MapPath(\"/HOME/anna/img/x.gif\").toLowerCase() %>");
  auto res = Client().Get("/Home/anna/t_read.asp?q=Q", {{"Cookie", anna}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << Log();
  // The first part joins anna from const.asp, F from the frame, N from the subfolder, Q from the
  // query, anna from the session and the comparison. A Boolean joined to a string gives
  // JavaScript's "true", while a Boolean written on its own, as in the last part, gives "True".
  // Cutting at the first match drops the line ends that the includes write before it.
  EXPECT_EQ(res->body.substr(res->body.find("annaFNQanna")), "annaFNQannatrue|&lt;a+b|True");
  // The open site's include runs for a member page and gives it nothing of the installation's settings.
  WritePage("Home/anna/t_open.asp", "<!--#include virtual=\"/Home/open.asp\"-->open");
  auto open = Client().Get("/Home/anna/t_open.asp");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status, 200) << Log();
  EXPECT_NE(open->body.find("open"), std::string::npos);
  EXPECT_EQ(open->body.find("strSQLPassword"), std::string::npos);
  // The shared frame's closed-site page runs for a member page (it ends the response itself).
  auto closed = Client().Get("/Home/anna/t_ok.asp");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 200) << Log();

  int status = 0;
  GetText("/Home/anna/sitemap.asp", &status);
  EXPECT_EQ(status, 200) << Log();
  GetText("/home/ANNA/admin/index.asp", &status);
  EXPECT_EQ(status, 200) << Log();
  // The mobile site's entry page that the system writes.
  auto entry = Client().Get("/waphome/anna/index.asp");
  ASSERT_TRUE(entry);
  // The entry page only redirects, so 302 and not 200 is its success.
  EXPECT_EQ(entry->status, 302) << Log();
  // The installation's own pages keep every power: files directly in Home/ included.
  WritePage("Home/t_frame.asp", "<%@ LANGUAGE=\"JScript\" %><!--#include virtual=\"/conn.asp\"-->"
                                "<%= typeof strSQLPassword %>|<%= Server.MapPath(\"/\").length > 0 %>");
  auto frame = Client().Get("/Home/t_frame.asp");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->status, 200) << Log();
  // "string" shows that conn.asp was included and its setting is defined, and "True" that the web
  // root was mapped. Both are refused to pages in a member's folder.
  EXPECT_NE(frame->body.find("string|True"), std::string::npos) << frame->body;
}

// The same site with one component opened to member pages, to test the installation's list of
// allowed ProgIDs.
class MemberSiteWithAllowedComponent : public MemberSite {
 protected:
  void Configure(Installation& installation) override {
    installation.member_page_progids = {"velmora.Admin_backupdata"};
  }
};

TEST_F(MemberSiteWithAllowedComponent, OnlyTheListedProgIdsMayBeCreated) {
  // The ProgID is spelled in another letter case than in the list, and the page also calls a
  // method, so the object must be usable and not merely created.
  WritePage("Home/anna/t_allowed.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Server.CreateObject(\"VELMORA.admin_backupdata\").backupdata(); %>");
  WritePage("Home/anna/t_refused.asp", "<%@ LANGUAGE=\"JScript\" %><% Server.CreateObject(\"velmora.test\"); %>");
  // Both pages are asked with the administrator's session, which shows that the refusal depends on
  // the folder of the page and not on who visits it.
  const std::string admin = LoginAs("admin", "admin123");
  auto allowed = Client().Get("/Home/anna/t_allowed.asp", {{"Cookie", admin}});
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 200) << Log();
  auto refused = Client().Get("/Home/anna/t_refused.asp", {{"Cookie", admin}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  EXPECT_NE(Log().find("Server.CreateObject(\"velmora.test\") is not allowed"), std::string::npos) << Log();
}

TEST_F(MemberSite, MemberContentIsAnsweredInASandboxOfItsOwn) {
  GenerateAnna();
  // An XML file can carry XHTML script that a browser runs, so the sandbox header must also cover
  // static files that are not HTML.
  WritePage("Home/anna/mytv/playlist.xml",
            "<?xml version=\"1.0\"?><playlist xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:script>x()</h:script></playlist>");
  // The first group mixes generated pages, static files and different letter cases below the two
  // member folders. The second holds pages of the installation, among them one directly in Home
  // and one that shows a member's mobile site from outside the member's folder.
  const struct {
    const char* path;
    bool sandboxed;
  } cases[] = {
      {"/Home/anna/index.asp", true},
      {"/Home/anna/images/logo.gif", true},
      {"/home/ANNA/mytv/playlist.xml", true},
      {"/Home/anna/sitemap.asp", true},
      {"/Home/anna/admin/index.asp", true},
      {"/waphome/anna/style.css", true},
      {"/waphome/anna/index.asp", true},
      {"/index.asp", false},
      {"/Login.asp", false},
      {"/Templet/blue/style.css", false},
      {"/wap/index.asp?userid=3&username=anna&siteid=1", false},
      {"/Home/close.asp", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = Client().Get(c.path);
    ASSERT_TRUE(res);
    // An error page could carry or lack the header for other reasons, so each path must first give
    // a real answer; redirects count as one.
    EXPECT_LT(res->status, 400) << Log();
    const std::string csp = res->get_header_value("Content-Security-Policy");
    if (c.sandboxed) {
      EXPECT_EQ(csp.rfind("sandbox allow-scripts", 0), 0u) << csp;
      // allow-same-origin would give the content back the origin of the site, and
      // allow-top-navigation would let it move the visitor's whole window to another address.
      EXPECT_EQ(csp.find("allow-same-origin"), std::string::npos);
      EXPECT_EQ(csp.find("allow-top-navigation"), std::string::npos);
    } else {
      EXPECT_EQ(csp, "");
    }
  }
  // The panel's session cookie is never sent with a request that such content starts.
  auto login = Client().Post("/Login.asp", "username=anna&password=anna123", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  std::string set_cookie;
  // The headers are joined because the session cookie need not be the first or the only one.
  for (size_t i = 0; i < login->get_header_value_count("Set-Cookie"); ++i) set_cookie += login->get_header_value("Set-Cookie", i);
  EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos) << set_cookie;
  // HttpOnly keeps the cookie out of reach of scripts in the browser.
  EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos) << set_cookie;
}

// The folder must match as a whole name: homework begins with "home" but is no member folder, and
// a page directly in Home belongs to no member.
TEST(MemberContentPolicy, OnlyMembersFoldersAreSandboxed) {
  EXPECT_EQ(MemberContentHeaders("/Home/anna/x.htm").size(), 1u);
  EXPECT_EQ(MemberContentHeaders("/WAPHOME/anna/upfile/logo.gif").size(), 1u);
  EXPECT_TRUE(MemberContentHeaders("/Home/open.asp").empty());
  EXPECT_TRUE(MemberContentHeaders("/createrss.asp").empty());
  EXPECT_TRUE(MemberContentHeaders("/homework/anna/x.htm").empty());
}

TEST(PagePolicy, DecidesByTheFolderOfThePage) {
  // An empty folder marks a page of the installation. The member folder counts only at the start
  // of the path, so /x/home/anna is unrestricted, and /homes is a different name from /home.
  const struct {
    const char* page;
    const char* member_folder;
  } cases[] = {
      {"/Home/anna/sitemap.asp", "/home/anna"},   {"/home/ANNA/admin/index.asp", "/home/anna"},
      {"/waphome/anna/index.asp", "/waphome/anna"}, {"/Home/open.asp", ""},
      {"/admin/x.asp", ""},                        {"/homes/anna/x.asp", ""},
      {"/wap/index.asp", ""},                      {"/x/home/anna/y.asp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    PagePolicy policy = PagePolicy::ForPage(c.page, {});
    EXPECT_EQ(policy.member_folder(), c.member_folder);
    EXPECT_EQ(policy.restricted(), std::string(c.member_folder) != "");
  }
  // The second argument is the list of ProgIDs that pages of this folder may create.
  PagePolicy anna = PagePolicy::ForPage("/Home/anna/x.asp", {"velmora.test"});
  EXPECT_TRUE(anna.AllowsInclude("/Home/anna/const.asp"));
  EXPECT_TRUE(anna.AllowsInclude("/HOME/Anna/a/b.asp"));
  EXPECT_TRUE(anna.AllowsInclude("/Home/close.asp"));
  EXPECT_TRUE(anna.AllowsInclude("/inc/fso.asp"));
  EXPECT_FALSE(anna.AllowsInclude("/conn.asp"));
  EXPECT_FALSE(anna.AllowsInclude("/Home/anna_Eng/const.asp"));
  // annabel and anna_Eng continue the name anna, so these checks hold only if the comparison ends
  // at a folder boundary.
  EXPECT_FALSE(anna.AllowsInclude("/Home/annabel/const.asp"));
  // The shared folder is /inc; /include merely begins with the same letters.
  EXPECT_FALSE(anna.AllowsInclude("/include/x.asp"));
  // The folder itself may be mapped, even without a closing slash.
  EXPECT_TRUE(anna.AllowsMapPath("/home/anna"));
  EXPECT_FALSE(anna.AllowsMapPath("/home/annabel"));
  EXPECT_FALSE(anna.AllowsMapPath("/"));
  EXPECT_TRUE(anna.AllowsProgId("VELMORA.TEST"));
  // ProgIDs ignore letter case but must match in full: an id that goes on after a listed one is
  // refused.
  EXPECT_FALSE(anna.AllowsProgId("velmora.tester"));
  EXPECT_FALSE(anna.AllowsStateWrites());
  // A policy made without a page restricts nothing, as for the installation's own pages.
  PagePolicy own;
  EXPECT_TRUE(own.AllowsInclude("/conn.asp"));
  EXPECT_TRUE(own.AllowsProgId("ADODB.Connection"));
  EXPECT_TRUE(own.AllowsStateWrites());
}

}  // namespace
}  // namespace velmora::testing
