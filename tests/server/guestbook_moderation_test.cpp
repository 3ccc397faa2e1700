// The mobile guestbook's moderation in the panel (Admin_guestbook.asp, velmora.GuestbookModeration)
// over real HTTP: who may moderate which guestbook, hidden and held messages kept off the mobile
// pages (WML and XHTML, well-formed), the member's answers written escaped.
#include <string>

#include "platform/code_page.h"
#include "tests/server/demo_server.h"
#include "tests/server/xml_problems.h"

namespace velmora::testing {
namespace {

constexpr char kXhtml[] = "application/vnd.wap.xhtml+xml,text/html";
constexpr char kWml[] = "text/vnd.wap.wml";
constexpr char kForm[] = "application/x-www-form-urlencoded";
constexpr char kMobileQuery[] = "userid=3&username=anna&siteid=1";

std::string UrlEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class GuestbookModerationPages : public DemoServer {
 protected:
  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password, kForm);
    return login ? SessionCookieOf(login) : "";
  }
  struct Answer {
    int status = 0;
    std::string body;  // UTF-8
    std::string location;
    bool Refused() const { return status == 302 && location.rfind("error.asp?msg=", 0) == 0; }
  };
  // Posts one of the page's forms (GB2312 fields, as the panel's pages send them) with its token.
  Answer Moderate(const std::string& cookie, const std::string& query, const std::string& fields) {
    const std::string page = "/Admin_guestbook.asp" + (query.empty() ? "" : "?" + query);
    auto form = Client().Get(page, {{"Cookie", cookie}});
    if (!form) return {};
    auto res = Client().Post(page, {{"Cookie", cookie}}, "csrf_token=" + TokenIn(form->body) + "&" + fields, kForm);
    if (!res) return {};
    return {res->status, gb_.Decode(res->body), res->get_header_value("Location")};
  }
  std::string Guestbook(const char* accept) {
    auto res = Client().Get(std::string("/wap/lyb.asp?") + kMobileQuery, {{"Accept", accept}});
    return res && res->status == 200 ? res->body : "status " + std::to_string(res ? res->status : 0);
  }
  int64_t Insert(int member, const std::string& title) {
    auto db = OpenDb();
    db->Execute("insert into wap_lyb (userid, lyr, title, content) values (?, 'v', ?, 'c')",
                {Variant(int32_t(member)), Variant(title)});
    return db->Scalar("select max(id) from wap_lyb").ToLong();
  }
  int64_t State(int64_t id) {
    Variant v = OpenDb()->Scalar("select lystate from wap_lyb where id=" + std::to_string(id));
    return v.IsEmptyOrNull() ? -1 : v.ToLong();
  }

  CodePage gb_ = CodePage::FromName("GB2312");
};

// Who may moderate which guestbook: the member its own, its agent its members', the administrator
// any; a member never another's, whether it names the other site or only the other's message.
TEST_F(GuestbookModerationPages, WhoModeratesWhichGuestbook) {
  const int64_t annas = Insert(3, "anna's");
  const int64_t bobs = Insert(5, "bob's");
  const struct {
    const char* who;
    const char* password;
    std::string query;
    int64_t post;
    bool hidden;
    bool refused;  // the error page; otherwise the page answers (done or the message)
  } cases[] = {
      {"anna", "anna123", "", annas, true, false},
      {"anna", "anna123", "m_id=5", bobs, false, true},
      {"anna", "anna123", "", bobs, false, false},
      {"agent1", "agent123", "m_id=3", annas, true, false},
      {"admin", "admin123", "m_id=5", bobs, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.query + " post " + std::to_string(c.post));
    OpenDb()->Execute("update wap_lyb set lystate=0");
    Answer a = Moderate(LoginAs(c.who, c.password), c.query, "action=hide&id=" + std::to_string(c.post));
    EXPECT_EQ(State(c.post), c.hidden ? 1 : 0);
    if (c.refused) {
      EXPECT_TRUE(a.Refused()) << a.status << " " << a.location;
    } else {
      EXPECT_EQ(a.status, 200) << Log();
      EXPECT_NE(a.body.find(c.hidden ? "id=\"done\"" : "本留言本没有这条留言"), std::string::npos) << a.body;
    }
  }
  // Deleting another's message by its id changes nothing either.
  OpenDb()->Execute("update wap_lyb set lystate=0");
  Moderate(LoginAs("anna", "anna123"), "", "action=remove&id=" + std::to_string(bobs));
  EXPECT_EQ(State(bobs), 0);
  // The page lists only the site's own messages, escaped.
  OpenDb()->Execute("update wap_lyb set title='<b>x</b>' where id=" + std::to_string(annas));
  auto page = Client().Get("/Admin_guestbook.asp", {{"Cookie", LoginAs("anna", "anna123")}});
  ASSERT_TRUE(page);
  const std::string body = gb_.Decode(page->body);
  EXPECT_NE(body.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos) << body;
  EXPECT_EQ(body.find("bob's"), std::string::npos);
  EXPECT_EQ(body.find("<b>x</b>"), std::string::npos);
}

// Held messages wait for approval, hidden ones stay away, answers are written escaped, and deleted
// ones are gone: on both markups of the mobile guestbook, which stay well-formed.
TEST_F(GuestbookModerationPages, HiddenAndHeldMessagesNeverReachTheMobilePages) {
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_NE(Moderate(anna, "", "action=hold&hold=1").body.find("id=\"done\""), std::string::npos);
  EXPECT_EQ(OpenDb()->Scalar("select lyb_hold from wap_setting where userid=3").ToLong(), 1);

  // A visitor writes; the form says the message waits.
  auto posted = Client().Post(std::string("/wap/newly.asp?") + kMobileQuery,
                              {{"Accept", kXhtml}},
                              "lyr=" + UrlEncoded("游客") + "&title=" + UrlEncoded("等待审核的留言") +
                                  "&content=" + UrlEncoded("你好"),
                              kForm);
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 302) << posted->body << Log();
  EXPECT_NE(posted->get_header_value("Location").find("held=1"), std::string::npos);
  auto notice = Client().Get("/wap/" + posted->get_header_value("Location"), {{"Accept", kXhtml}});
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->body.find("审核后显示"), std::string::npos) << notice->body;
  const int64_t held = OpenDb()->Scalar("select max(id) from wap_lyb where userid=3").ToLong();
  EXPECT_EQ(State(held), 2);
  const int64_t seeded = OpenDb()->Scalar("select min(id) from wap_lyb where userid=3").ToLong();
  const std::string seeded_title = OpenDb()->Scalar("select title from wap_lyb where id=" + std::to_string(seeded)).TextOrEmpty();

  for (const char* accept : {kWml, kXhtml}) {
    SCOPED_TRACE(accept);
    // Every message on its own page: walk them all.
    std::string all;
    for (int page = 1; page <= 6; ++page) {
      auto res = Client().Get(std::string("/wap/lyb.asp?") + kMobileQuery + "&Page=" + std::to_string(page),
                              {{"Accept", accept}});
      ASSERT_TRUE(res);
      all += res->body;
    }
    EXPECT_EQ(all.find("等待审核的留言"), std::string::npos);
    EXPECT_NE(all.find(seeded_title), std::string::npos);
  }

  // Approved, the other hidden, one answered with markup and an emoji.
  EXPECT_NE(Moderate(anna, "", "action=show&id=" + std::to_string(held)).body.find("id=\"done\""), std::string::npos);
  Moderate(anna, "", "action=hide&id=" + std::to_string(seeded));
  Answer answered = Moderate(anna, "", "action=answer&id=" + std::to_string(held) + "&reply=" +
                                           UrlEncoded(gb_.Encode("<b>谢谢</b> & 😀")));
  ASSERT_NE(answered.body.find("id=\"done\""), std::string::npos) << answered.body;
  for (const char* accept : {kWml, kXhtml}) {
    SCOPED_TRACE(accept);
    const std::string page = Guestbook(accept);
    EXPECT_NE(page.find("等待审核的留言"), std::string::npos) << page;
    EXPECT_NE(page.find("回复：<br />&lt;b&gt;谢谢&lt;/b&gt; &amp; 😀("), std::string::npos) << page;
    EXPECT_EQ(page.find(seeded_title), std::string::npos);
    if (HaveXmllint()) {
      EXPECT_EQ(XmlProblems(root(), page), "") << page;
    }
  }
  // The answer comes back into its form as typed.
  auto form = Client().Get("/Admin_guestbook.asp", {{"Cookie", anna}});
  EXPECT_NE(gb_.Decode(form->body).find("&lt;b&gt;谢谢&lt;/b&gt; &amp; "), std::string::npos);

  // Deleted: gone from the table.
  Moderate(anna, "", "action=remove&id=" + std::to_string(held));
  EXPECT_EQ(State(held), -1);
  EXPECT_EQ(Guestbook(kXhtml).find("等待审核的留言"), std::string::npos);
  // Not holding any more: the next message shows at once.
  Moderate(anna, "", "action=hold&hold=0");
  Client().Post(std::string("/wap/newly.asp?") + kMobileQuery, {{"Accept", kXhtml}},
                "lyr=v&title=" + UrlEncoded("马上显示") + "&content=c", kForm);
  EXPECT_NE(Guestbook(kXhtml).find("马上显示"), std::string::npos);
}

// Every moderation step writes an audit row: the logged-in operator as the actor, the site's member
// as the target, the step and the message; a refused step writes none.
TEST_F(GuestbookModerationPages, EveryModerationStepIsAudited) {
  const int64_t post = Insert(3, "audited");
  OpenDb()->Execute("update wap_lyb set lystate=2 where id=" + std::to_string(post));
  const std::string id = std::to_string(post);
  const struct {
    const char* who;
    const char* password;
    const char* query;
    int actor;
    std::string fields;
    std::string after;
  } steps[] = {
      {"anna", "anna123", "", 3, "action=show&id=" + id, "act=approve message=" + id},
      {"agent1", "agent123", "m_id=3", 2, "action=hide&id=" + id, "act=hide message=" + id},
      {"anna", "anna123", "", 3, "action=show&id=" + id, "act=show message=" + id},
      {"admin", "admin123", "m_id=3", 1, "action=answer&id=" + id + "&reply=ok", "act=answer message=" + id},
      {"anna", "anna123", "", 3, "action=hold&hold=1", "act=hold"},
      {"anna", "anna123", "", 3, "action=remove&id=" + id, "act=remove message=" + id},
  };
  auto rows = [&] {
    return OpenDb()->Scalar("select count(*) from audit_log where al_action='guestbook'").ToLong();
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.after);
    const int64_t before = rows();
    ASSERT_NE(Moderate(LoginAs(step.who, step.password), step.query, step.fields).body.find("id=\"done\""),
              std::string::npos);
    ASSERT_EQ(rows(), before + 1);
    auto db = OpenDb();
    const std::string last =
        "select %s from audit_log where id=(select max(id) from audit_log where al_action='guestbook')";
    auto field = [&](const char* column) {
      std::string sql = last;
      sql.replace(sql.find("%s"), 2, column);
      return db->Scalar(sql);
    };
    EXPECT_EQ(field("al_actor").ToLong(), step.actor);
    EXPECT_EQ(field("al_target").ToLong(), 3);
    EXPECT_EQ(field("al_after").TextOrEmpty(), step.after);
  }
  // Another site's message: refused, not audited.
  const int64_t bobs = Insert(5, "bob's");
  const int64_t before = rows();
  Moderate(LoginAs("anna", "anna123"), "", "action=hide&id=" + std::to_string(bobs));
  EXPECT_EQ(rows(), before);
}

}  // namespace
}  // namespace velmora::testing
