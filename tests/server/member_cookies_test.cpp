// Cookies never carry state into the control panel: members' pages set none, the panel reads the
// acting and the working account only from the session, and no page sets cookies without bound.
#include <string>

#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "server/http/set_cookie_rules.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";

// A fixture that adds two cookie helpers to the demo server: one turns a login into a value for
// the Cookie header, the other makes an answer's Set-Cookie headers readable in a failure message.
class MemberCookies : public DemoServer {
 protected:
  // Name and password go into the form body as they are, so they must not hold characters such as
  // & or + that form encoding treats specially. A missing answer is recorded by EXPECT, which does
  // not stop the test, and gives an empty string; callers therefore assert that the result is not
  // empty before they use it.
  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password, kForm);
    EXPECT_TRUE(login);
    return login ? SessionCookieOf(login) : "";
  }

  // Every Set-Cookie value of an answer, joined.
  static std::string SetCookies(const httplib::Result& res) {
    // The result is dereferenced without a check, so the caller must have asserted that there was
    // an answer.
    std::string all;
    for (size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) all += res->get_header_value("Set-Cookie", i) + "\n";
    return all;
  }
};

TEST_F(MemberCookies, MemberPagesCannotSetCookiesByAnyRoute) {
  const std::string admin = LoginAs("admin", "admin123");
  ASSERT_FALSE(admin.empty());
  // This page lies outside the members' folders and shows whose session it is. It is asked at the
  // end with the same cookie that every planted page was given.
  WritePage("t/who.asp", "<%@ LANGUAGE=\"JScript\" %><%= Session(\"UserID\") %>|<%= Session(\"UserName\") %>");
  // The folder and header names are spelled in several letter cases on purpose, while the log is
  // expected to name the folder in lower case: HOME/anna/sub is still a page of /home/anna.
  const struct {
    const char* page;
    std::string source;
    const char* logged;
  } cases[] = {
      {"Home/anna/t_header.asp",
       "<%@ LANGUAGE=\"JScript\" %><% Response.AddHeader(\"Set-Cookie\", \"userid=5; Path=/\"); %>planted",
       "Response.AddHeader(\"Set-Cookie\") is not allowed for the pages of /home/anna"},
      {"waphome/anna/t_header.asp", "<% Response.AddHeader \"set-COOKIE\", \"username=bob; Path=/\" %>planted",
       "Response.AddHeader(\"set-COOKIE\") is not allowed for the pages of /waphome/anna"},
      {"HOME/anna/sub/t_cookies.asp", "<%@ LANGUAGE=\"JScript\" %><% Response.Cookies(\"userid\").Value = 5; %>planted",
       "Response.Cookies is not allowed for the pages of /home/anna"},
      {"Home/anna/t_cookies.asp", "<% Response.Cookies(\"userid\") = 5 %>planted", "Response.Cookies"},
      // The session cookie itself, emptied or drowned: either would log the visitor out.
      {"Home/anna/t_logout.asp",
       "<%@ LANGUAGE=\"JScript\" %><% Response.AddHeader(\"Set-Cookie\", \"" + std::string(kSessionCookie) +
           "=; Max-Age=0; Path=/\"); %>",
       "Response.AddHeader(\"Set-Cookie\") is not allowed"},
      {"Home/anna/t_catch.asp",
       "<%@ LANGUAGE=\"JScript\" %><% for (var i = 0; i < 30; i++) { try { Response.AddHeader(\"Set-Cookie\", "
       "\"c\" + i + \"=\" + new Array(4000).join(\"x\") + \"; Path=/\"); } catch (e) { } } %>still here",
       "Response.AddHeader(\"Set-Cookie\") is not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    WritePage(c.page, c.source);
    auto res = Client().Get("/" + std::string(c.page), {{"Cookie", admin}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500) << res->body;
    EXPECT_EQ(res->get_header_value_count("Set-Cookie"), 0u) << SetCookies(res);
    EXPECT_EQ(res->body.find("planted"), std::string::npos);
    // Only the page that catches each refusal writes this text after its loop, so the text would
    // show that a caught refusal lets the page go on.
    EXPECT_EQ(res->body.find("still here"), std::string::npos);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
  // The administrator is still logged in, as the same account.
  auto who = Client().Get("/t/who.asp", {{"Cookie", admin}});
  ASSERT_TRUE(who);
  EXPECT_EQ(who->body, "1|admin");
}

TEST_F(MemberCookies, InstallationPagesSetBoundedCookies) {
  // The word done stands after the script, so it reaches the answer only when the script ran to
  // its end.
  auto page = [](const std::string& script) { return "<%@ LANGUAGE=\"JScript\" %><% " + script + " %>done"; };
  // The cases sit on both sides of each limit. A loop with i < 20 sets 20 cookies and one with i
  // <= 20 sets 21. new Array(n).join("x") gives n - 1 letters, so new Array(4095) makes a value of
  // 4094 which with "a=" is 4096 bytes, and new Array(4096) makes 4097.
  const struct {
    const char* name;
    std::string source;
    size_t cookies;  // Set-Cookie headers of the answer; 0 with a failed page
    // Null marks a page that must succeed; the loop below chooses its checks by it.
    const char* logged;
  } cases[] = {
      {"two", page("Response.AddHeader(\"Set-Cookie\", \"a=1; Path=/\"); Response.AddHeader(\"Set-Cookie\", \"b=2\");"),
       2, nullptr},
      {"the most", page("for (var i = 0; i < " + std::to_string(kMaxSetCookies) +
                        "; i++) Response.AddHeader(\"Set-Cookie\", \"c\" + i + \"=1\");"),
       kMaxSetCookies, nullptr},
      {"one too many", page("for (var i = 0; i <= " + std::to_string(kMaxSetCookies) +
                            "; i++) Response.AddHeader(\"Set-Cookie\", \"c\" + i + \"=1\");"),
       0, "21 cookies, more than 20"},
      {"the largest", page("Response.AddHeader(\"Set-Cookie\", \"a=\" + new Array(" +
                           std::to_string(kMaxSetCookieBytes - 1) + ").join(\"x\"));"),
       1, nullptr},
      {"one byte too large", page("Response.AddHeader(\"Set-Cookie\", \"a=\" + new Array(" +
                                  std::to_string(kMaxSetCookieBytes) + ").join(\"x\"));"),
       0, "a cookie of 4097 bytes, more than 4096"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "t/cookies" + std::to_string(++n) + ".asp";
    WritePage(path, c.source);
    auto res = Client().Get("/" + path);
    ASSERT_TRUE(res);
    // For the page with one cookie too many the count is 0, not 20: a failed page also loses the
    // cookies that were accepted before the limit was passed.
    EXPECT_EQ(res->get_header_value_count("Set-Cookie"), c.cookies);
    if (c.logged) {
      EXPECT_EQ(res->status, 500);
      EXPECT_EQ(res->body.find("done"), std::string::npos);
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    } else {
      EXPECT_EQ(res->status, 200) << Log();
      EXPECT_EQ(res->body, "done");
    }
  }
}

// Cookies named like the session's entries, planted by whatever means, choose neither the account
// that pays nor the member the administrator works on.
TEST_F(MemberCookies, PlantedCookiesNeverChooseTheAccount) {
  const std::string admin = LoginAs("admin", "admin123");
  ASSERT_FALSE(admin.empty());
  // The genuine session cookie comes first, so the request is the administrator's, and the names
  // after it compete with what the session holds.
  const std::string planted = admin + "; userid=5; username=bob; siteid=5; m_id=5; UserCode=6";
  auto db = OpenDb();
  const std::string bob_money = db->Scalar("select m_money from member where id=5").ToText();
  // max(id) over an empty table is null; coalesce turns it into 0, so that the later "id>?" then
  // selects every row.
  const int64_t last_booking = db->Scalar("select coalesce(max(id), 0) from bank").ToLong();

  auto form = Client().Get("/Admin_bankadd.asp", {{"Cookie", planted}});
  ASSERT_TRUE(form);
  ASSERT_EQ(form->status, 200) << Log();
  // The save is sent with the request token of the form, so the form has to be fetched first and
  // with the same session cookie.
  const std::string token = TokenIn(form->body);
  ASSERT_FALSE(token.empty()) << form->body;
  auto deposit = Client().Post("/Admin_bankadd.asp?action=save", {{"Cookie", planted}},
                               "txtMoney=50.00&selType=%C8%EB%D5%CB&selMember=3&txtNote=cookie-check&csrf_token=" + token,
                               kForm);
  ASSERT_TRUE(deposit);
  ASSERT_EQ(deposit->status, 200) << Log();

  // Only rows booked after the earlier highest id are read, and the order by id makes the joined
  // text below predictable.
  auto rows = db->Query("select m_id, b_adminid, b_money from bank where id>? order by id", {Variant(static_cast<int32_t>(last_booking))});
  std::string booked;
  while (!rows->Eof()) {
    booked += rows->Field("m_id").ToText() + "/" + rows->Field("b_adminid").ToText() + "/" +
              rows->Field("b_money").ToText() + " ";
    rows->MoveNext();
  }
  // Each row reads member/administrator/amount. The deposit gives 50 to member 3, chosen in the
  // form, and takes 50 from account 1, both booked by administrator 1; a planted 5 that was
  // believed would show up in one of these places.
  EXPECT_EQ(booked, "3/1/50 1/1/-50 ");
  EXPECT_EQ(db->Scalar("select m_money from member where id=5").ToText(), bob_money);

  WritePage("t/who.asp", "<%@ LANGUAGE=\"JScript\" %><%= Session(\"UserID\") %>|<%= Session(\"UserName\") %>|"
                         "<%= Session(\"WebSiteID\") %>");
  auto who = Client().Get("/t/who.asp", {{"Cookie", planted}});
  ASSERT_TRUE(who);
  EXPECT_EQ(who->body, "1|admin|0") << "the session's accounts stay the administrator's own";
  // The query string still chooses the member to work on, as the panel's own links do (the session
  // moves to a new id when its account changes).
  auto chosen = Client().Get("/Admin_bankadd.asp?userid=3&username=anna&siteid=1", {{"Cookie", admin}});
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->status, 200);
  // The page is asked with the cookie from the last answer because the administrator's earlier
  // cookie holds the old session id.
  EXPECT_EQ(Client().Get("/t/who.asp", {{"Cookie", SessionCookieOf(chosen)}})->body, "3|anna|1");
}

}  // namespace
}  // namespace velmora::testing
