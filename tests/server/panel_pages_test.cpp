// The control panel's business pages over real HTTP on the demo installation: creating members and
// agents, passwords, the member and agent lists, the home page of each level and language editions.
// Every case names the account that acts, the account acted on and what must (not) happen.
#include <string>
#include <vector>

#include "accounts/account_creation.h"
#include "accounts/account_name.h"
#include "accounts/language_editions.h"
#include "accounts/password_change.h"
#include "accounts/password_rule.h"
#include "platform/database/connection.h"
#include "platform/password_hash.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Logs demo accounts in over HTTP, posts panel forms as a browser would, and then reads the
// database and the site folders to see what changed. A test usually takes a session cookie from
// LoginAs, sends a request through Get or PostForm, and checks the decoded Answer against values
// fetched with Count and Text. The tables inside a test run top to bottom against one server and
// one database, so what an early row changes is still there for later rows. Rows that depend on a
// password, an account or an edition must therefore stay ahead of the row that alters it.
constexpr const char* kForm = "application/x-www-form-urlencoded";

// Demo accounts (demo/seed/01_accounts.sql).
constexpr int kAdmin = 1, kAgent1 = 2, kAnna = 3, kAnnaEng = 4, kBob = 5, kCarl = 6;

// Holds borrowed pointers, so an Account built from c_str() must not outlive its string. The tests
// that log in a freshly made member build it inside the LoginAs call itself, where the string is
// still alive.
struct Account {
  const char* name;
  const char* password;
};
constexpr Account kAdminLogin{"admin", "admin123"}, kAgentLogin{"agent1", "agent123"},
    kAnnaLogin{"anna", "anna123"}, kBobLogin{"bob", "bob123"};

// Percent-encodes an ASCII form value.
std::string Enc(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The characters are taken as unsigned because isalnum needs a non-negative value and the shift
  // below must give an index from 0 to 15. A byte such as 0xC8 in a signed char would be negative
  // and would index outside kHex.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then low half: a space, 0x20, becomes %20, and '&', 0x26, becomes %26.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Adds what the panel tests share to the demo server: logging in, posting with a token, decoding
// pages from the installation's code page, and reading the database behind the server's back. A
// lost connection shows up as an empty cookie or a status of 0 rather than as a crash.
class PanelPages : public DemoServer {
 protected:
  void SetUp() override {
    DemoServer::SetUp();
    // The base set-up has to come first, because the configuration is read from its root. Taking
    // the code page from there, and not fixing one here, lets Get and PostForm compare pages with
    // the UTF-8 literals in this file.
    code_page_ = Installation::Load(root() / "velmora.conf").code_page;
  }

  // Returns the session cookie, or an empty string when there is no answer or the status is not
  // 302, so callers test for emptiness to learn whether a login failed. Name and password go into
  // the body unescaped and must not contain characters with a meaning in a form, such as '&' or
  // '+'.
  std::string LoginAs(const Account& account) {
    auto login = Client().Post("/Login.asp", std::string("username=") + account.name + "&password=" + account.password,
                               kForm);
    if (!login || login->status != 302) return "";
    return SessionCookieOf(login);
  }

  // The defaults stand for a request that got no answer: status 0 equals none of the statuses the
  // tests expect, and Refused() is false, so a dead server cannot pass for a refusal.
  struct Answer {
    int status = 0;
    std::string body;      // decoded to UTF-8
    std::string location;  // of a redirect
    // rfind with position 0 can match only at the start, which makes this a prefix test. A
    // redirect to the login page is also a 302 but does not count as refused.
    bool Refused() const { return status == 302 && location.rfind("error.asp?msg=", 0) == 0; }
  };

  // An empty cookie is allowed and makes the request that of a visitor who has not logged in. The
  // body is decoded here, so a test that needs the raw bytes, such as the export's byte order
  // mark, has to use Client() directly.
  Answer Get(const std::string& cookie, const std::string& path) {
    auto res = Client().Get(path, {{"Cookie", cookie}});
    if (!res) return {};
    return {res->status, code_page_.Decode(res->body), res->get_header_value("Location")};
  }

  // Opens the page for its form's token, then posts the fields with it.
  Answer PostForm(const std::string& cookie, const std::string& path, const std::string& fields,
                  bool with_token = true) {
    std::string body = fields;
    // The token belongs to the session, so the page is fetched with the same cookie, and with the
    // same path including a query such as ?id=3. With with_token false the page is not fetched at
    // all and the fields are posted just as given.
    if (with_token) {
      Answer page = Get(cookie, path);
      // The separator is added only when fields follow: "action=reset" becomes
      // csrf_token=...&action=reset, and empty fields leave the token alone in the body.
      body = "csrf_token=" + TokenIn(page.body) + (fields.empty() ? "" : "&" + fields);
    }
    auto res = Client().Post(path, {{"Cookie", cookie}}, body, kForm);
    if (!res) return {};
    return {res->status, code_page_.Decode(res->body), res->get_header_value("Location")};
  }

  // Converts whatever single value the query yields into a number, not just a count; the tests
  // also read ids, m_level and m_AgentName through it.
  int64_t Count(const std::string& sql, std::vector<Variant> params = {}) {
    return OpenDb()->Scalar(sql, params).ToLong();
  }
  std::string Text(const std::string& sql, std::vector<Variant> params = {}) {
    return OpenDb()->Scalar(sql, params).TextOrEmpty();
  }
  // A date n days from now by the database clock, as the forms take it.
  std::string DaysAhead(int days) {
    // The first ten characters are the date, as in 2020-01-01; the cut drops the time of day.
    return Text("select substr(dateadd(d, ?, getdate()), 1, 10)", {Variant(int32_t{days})});
  }
  // The new-member form's fields; `changes` ("price=-5&shuju=3") replace the defaults of those fields.
  std::string MemberFields(const std::string& name, int term_days, const std::string& changes = "") {
    // These defaults make a form the administrator can submit successfully, so a test changes just
    // the field it is about. The name is escaped here, but values in `changes` are copied as they
    // are and must already be form-encoded.
    std::vector<std::pair<std::string, std::string>> fields = {
        {"name", Enc(name)}, {"password", "secret1"}, {"password2", "secret1"}, {"templet", "blue"},
        {"shuju", "1"},      {"term", DaysAhead(term_days)}, {"price", "300"}};
    size_t start = 0;
    // Splits at '&' and skips pieces without '=', which is why callers may begin with '&'. For
    // "&agent=2" the first piece is empty and skipped, start moves to 1, the second piece is
    // agent=2, and start then becomes 9, past the size of 8, which ends the loop.
    while (start < changes.size()) {
      size_t end = changes.find('&', start);
      if (end == std::string::npos) end = changes.size();
      const std::string pair = changes.substr(start, end - start);
      start = end + 1;
      const size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = pair.substr(0, eq);
      bool replaced = false;
      for (auto& field : fields) {
        // A known key has its value replaced in place, since appending would send the field twice
        // with the valid default first. Keys are compared whole, so changing password leaves
        // password2 as it was, and the two then differ.
        if (field.first == key) field.second = pair.substr(eq + 1), replaced = true;
      }
      if (!replaced) fields.emplace_back(key, pair.substr(eq + 1));
    }
    std::string body;
    for (const auto& [key, value] : fields) body += (body.empty() ? "" : "&") + key + "=" + value;
    return body;
  }

  // Stands in only until SetUp has read the installation's own code page.
  CodePage code_page_ = CodePage::Utf8();
};

// Who may create a member, and what the new member gets: its row (password hashed, the agent the
// caller may choose), its website row and menu, a generated site that answers, and a login.
TEST_F(PanelPages, CreateMemberByRole) {
  // The seven days in the agent's row are at the edge of what an agent may give:
  // CreateMemberTypingMistakes has eight days turned down with kAgentTrialMessage. The
  // administrator's rows show longer terms and a member with no agent.
  const struct {
    Account who;
    std::string name;
    int term_days;
    std::string extra;
    bool created;
    int agent;  // expected m_AgentName when created
  } cases[] = {
      {kAdminLogin, "dora", 365, "&agent=2", true, kAgent1},
      {kAdminLogin, "dirk", 30, "&agent=0", true, 0},
      {kAgentLogin, "erik", 7, "&agent=1", true, kAgent1},  // an agent's member is its own whatever is posted
      {kAnnaLogin, "fred", 7, "", false, 0},
      {kBobLogin, "gina", 7, "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who.name) + " creates " + c.name);
    const std::string cookie = LoginAs(c.who);
    // The accounts expected to be refused must be logged in as well; otherwise the refusal would
    // only show that a visitor cannot create members.
    ASSERT_FALSE(cookie.empty());
    Answer answer = PostForm(cookie, "/Admin_adduser.asp", MemberFields(c.name, c.term_days, c.extra));
    const std::string where = "from member where m_name='" + c.name + "'";
    if (!c.created) {
      EXPECT_TRUE(answer.Refused()) << answer.status << answer.body.substr(0, 300);
      EXPECT_EQ(Count("select count(*) " + where), 0);
      continue;
    }
    // The checks below read the new member's rows and site, so a failure here ends the whole test,
    // including the remaining rows of the table.
    ASSERT_EQ(answer.status, 200) << Log();
    EXPECT_NE(answer.body.find("id=\"created\""), std::string::npos) << answer.body;
    EXPECT_EQ(Count("select m_AgentName " + where), c.agent);
    EXPECT_EQ(Count("select m_level " + where), 1);
    EXPECT_TRUE(IsPasswordHash(Text("select m_password " + where)));
    EXPECT_EQ(Text("select m_webprice " + where), "300");
    const int64_t id = Count("select id " + where);
    EXPECT_EQ(Count("select count(*) from website where m_id=?", {Variant(int32_t(id))}), 1);
    // Compared with the template's own number of entries instead of a fixed figure, so changing
    // the seeded template does not break the test.
    EXPECT_EQ(Count("select count(*) from menu where m_id=?", {Variant(int32_t(id))}),
              Count("select count(*) from Templet_Menu where tm_templet='blue'"));

    // The generated site answers, shows its own name and no placeholder.
    auto site = Client().Get("/Home/" + c.name + "/index.asp");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->status, 200);
    const std::string site_text = code_page_.Decode(site->body);
    // Keeps the page from its body tag on, so a name found only in the head does not count. A
    // missing tag makes find return npos, the largest size_t, and min turns that into size():
    // substr then gives an empty string instead of throwing, and the name check below fails.
    const std::string shown = site_text.substr(std::min(site_text.find("<body"), site_text.size()));
    EXPECT_NE(shown.find(c.name), std::string::npos);
    // U+2468 is the circled digit nine. The search works because the page was decoded to UTF-8
    // first; in the raw bytes of another code page the character would look different and never be
    // found.
    EXPECT_EQ(shown.find("\u2468"), std::string::npos) << "a placeholder left in the page: " << shown;
    auto column = Client().Get("/Home/" + c.name + "/about.htm");
    ASSERT_TRUE(column);
    const std::string column_text = code_page_.Decode(column->body);
    EXPECT_EQ(column_text.substr(std::min(column_text.find("<body"), column_text.size())).find("\u2468"),
              std::string::npos)
        << column_text;
    EXPECT_TRUE(std::filesystem::exists(www() / "Home" / c.name / "const.asp"));

    // The new member logs in with the password it was given.
    EXPECT_FALSE(LoginAs({c.name.c_str(), "secret1"}).empty());
  }
}

// A request without the page's token, and a plain link, create nothing.
TEST_F(PanelPages, CreateMemberNeedsTheTokenPost) {
  const std::string cookie = LoginAs(kAdminLogin);
  Answer no_token = PostForm(cookie, "/Admin_adduser.asp", MemberFields("hana", 30), false);
  EXPECT_TRUE(no_token.Refused());
  // The same fields in the query string are a plain GET, so the page answers 200 like any opened
  // form. That status proves little, and the row and folder checks below carry the test.
  Answer link = Get(cookie, "/Admin_adduser.asp?" + MemberFields("hana", 30));
  EXPECT_EQ(link.status, 200);
  EXPECT_EQ(Count("select count(*) from member where m_name='hana'"), 0);
  EXPECT_FALSE(std::filesystem::exists(www() / "Home" / "hana"));
}

// Every change these pages make needs a POST with the session's token: without it, with another
// session's, or as a link, nothing changes.
TEST_F(PanelPages, EveryChangeNeedsTheTokenPost) {
  const std::string admin = LoginAs(kAdminLogin);
  const std::string anna = LoginAs(kAnnaLogin);
  const std::string annas_token = TokenIn(Get(anna, "/Admin_password.asp").body);
  // Guards the cases below: if no token had been found, the one meant to come from another session
  // would be empty and would merely repeat the case without a token.
  ASSERT_EQ(annas_token.size(), 64u);
  const struct {
    const std::string* cookie;
    std::string path;
    std::string fields;
  } cases[] = {
      {&admin, "/Admin_addagent.asp", "name=seller9&password=secret1&password2=secret1&price=1"},
      {&admin, "/Admin_adduser.asp", MemberFields("hana", 30)},
      {&admin, "/Admin_password.asp", "oldpassword=admin123&password=newpass1&password2=newpass1"},
      {&admin, "/Admin_password.asp?id=3", "password=newpass1&password2=newpass1"},
      {&admin, "/Admin_password.asp?id=3", "action=reset"},
      {&anna, "/Admin_language.asp?id=3", "action=add&suffix=_Big5"},
      {&anna, "/Admin_language.asp?id=3", "action=remove&suffix=_Eng"},
  };
  // Names with their stored passwords, plus the number of website rows, cover the changes tried
  // here. A new agent, member or edition adds a name, a removed edition takes one away, and a set
  // or reset password alters the text after the colon.
  auto snapshot = [&] {
    return Text("select group_concat(m_name || ':' || m_password, ',') from member") +
           std::to_string(Count("select count(*) from website"));
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    for (const std::string& token : {std::string(), std::string(64, '0'), annas_token}) {
      // Comparing the pointers tells whose session a row uses. The five administrator rows are
      // posted with three tokens and anna's two rows with two, which makes 19 posts.
      if (c.cookie == &anna && token == annas_token) continue;  // that one is anna's own
      SCOPED_TRACE(c.path + " " + c.fields + " token " + token);
      // An empty token leaves the field out altogether, so this covers a request that lacks
      // csrf_token and not one that sends it blank.
      auto post = Client().Post(c.path, {{"Cookie", *c.cookie}},
                                (token.empty() ? "" : "csrf_token=" + token + "&") + c.fields, kForm);
      ASSERT_TRUE(post);
      EXPECT_EQ(post->status, 302);
      EXPECT_EQ(post->get_header_value("Location").rfind("error.asp?msg=", 0), 0u);
    }
    SCOPED_TRACE(c.path + "?" + c.fields + " as a link");
    // Some paths already carry ?id=3, so the fields are joined with '&' there, giving
    // /Admin_password.asp?id=3&action=reset, and with '?' elsewhere.
    Answer link = Get(*c.cookie, c.path + (c.path.find('?') == std::string::npos ? "?" : "&") + c.fields);
    // The pages may answer a link in different ways, so the status is only required not to be a
    // server error. Whether the link changed something is settled by the snapshot at the end.
    EXPECT_NE(link.status, 500) << Log();
  }
  EXPECT_EQ(snapshot(), before);
}

// Typing mistakes: the message, the form kept, nothing created.
TEST_F(PanelPages, CreateMemberTypingMistakes) {
  const std::string agent = LoginAs(kAgentLogin);
  const std::string admin = LoginAs(kAdminLogin);
  // Each row spoils one thing in an otherwise acceptable form, so the message can be traced to it.
  // ANNA and Agent1 show that a name counts as taken whatever its case, and bob_Eng that a name
  // ending like a language edition has a message of its own.
  const struct {
    const std::string* cookie;
    std::string name;
    std::string fields;
    const char* message;  // nullptr: the typed-amount check's own message
  } cases[] = {
      {&admin, "ANNA", MemberFields("ANNA", 30), kAccountNameTakenMessage},
      {&admin, "Agent1", MemberFields("Agent1", 30), kAccountNameTakenMessage},
      {&admin, "1abc", MemberFields("1abc", 30), kAccountNameFormatMessage},
      {&admin, "a", MemberFields("a", 30), kAccountNameFormatMessage},
      {&admin, "two words", MemberFields("two words", 30), kAccountNameFormatMessage},
      {&admin, "x.y", MemberFields("x.y", 30), kAccountNameFormatMessage},
      {&admin, "aaaaaaaaaaaaaaaaaaaaa", MemberFields("aaaaaaaaaaaaaaaaaaaaa", 30), kAccountNameFormatMessage},
      {&admin, "bob_Eng", MemberFields("bob_Eng", 30), kAccountNameEditionMessage},
      {&admin, "ivan", "name=ivan&password=short&password2=short&templet=blue&shuju=1&term=" + DaysAhead(30),
       kPasswordLengthMessage},
      {&admin, "ivan", "name=ivan&password=secret1&password2=secret2&templet=blue&shuju=1&term=" + DaysAhead(30),
       kPasswordRepeatMessage},
      {&admin, "ivan", MemberFields("ivan", 30, "&templet=nosuch"), kTemplateMessage},
      {&admin, "ivan", MemberFields("ivan", 30, "&shuju=3"), kCommonSetMessage},
      {&admin, "ivan", MemberFields("ivan", 30, "&agent=3"), kAgentChoiceMessage},
      {&admin, "ivan", MemberFields("ivan", 30, "&term=2020-01-01"), kTermMessage},
      {&admin, "ivan", MemberFields("ivan", 30, "&term=soon"), kTermMessage},
      {&admin, "ivan", MemberFields("ivan", 30, "&price=12.34567"), nullptr},
      {&admin, "ivan", MemberFields("ivan", 30, "&price=-5"), kNegativePriceMessage},
      {&agent, "ivan", MemberFields("ivan", 8), kAgentTrialMessage},
  };
  const int64_t members = Count("select count(*) from member");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
      Answer answer = PostForm(*c.cookie, "/Admin_adduser.asp", c.fields);
    // A typing mistake gives the page again with status 200, whereas an account without the right
    // is redirected to error.asp. The location is printed because a redirect here means the wrong
    // kind of answer.
    ASSERT_EQ(answer.status, 200) << answer.location << Log();
    // The message must come directly after the opening tag. Where the row has no text to compare,
    // the search is for id="message"> alone, so the presence of the message element is enough.
    EXPECT_NE(answer.body.find(std::string("id=\"message\">") + (c.message ? c.message : "")), std::string::npos)
        << answer.body;
    if (c.name.find(' ') == std::string::npos) {
      EXPECT_NE(answer.body.find("name=\"name\" value=\"" + c.name + "\""), std::string::npos) << "the form is kept";
    }
  }
  // Compared once after the loop with the number taken before it, so one account created by
  // mistake in any row fails the test.
  EXPECT_EQ(Count("select count(*) from member"), members);
}

// Agents: the administrator creates them; nobody else.
TEST_F(PanelPages, CreateAgentByRole) {
  const struct {
    Account who;
    bool created;
  } cases[] = {{kAdminLogin, true}, {kAgentLogin, false}, {kAnnaLogin, false}};
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each row its own name, reseller1 to reseller3. With a shared name, the
    // agent made in the first row would upset the zero counts expected for the refused accounts.
    const std::string name = "reseller" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.who.name) + " creates " + name);
    const std::string cookie = LoginAs(c.who);
    Answer answer =
        PostForm(cookie, "/Admin_addagent.asp", "name=" + name + "&password=secret1&password2=secret1&price=20");
    if (c.created) {
      ASSERT_EQ(answer.status, 200) << Log();
      EXPECT_NE(answer.body.find("id=\"created\""), std::string::npos) << answer.body;
      // Level 2 marks an agent, where CreateMemberByRole expects level 1 for a member. An agent's
      // m_AgentName holds the account that created it, here the administrator's id 1.
      EXPECT_EQ(Count("select m_level from member where m_name=?", {Variant(name)}), 2);
      EXPECT_EQ(Count("select m_AgentName from member where m_name=?", {Variant(name)}), kAdmin);
      EXPECT_FALSE(LoginAs({name.c_str(), "secret1"}).empty());
    } else {
      EXPECT_TRUE(answer.Refused()) << answer.status;
      EXPECT_EQ(Count("select count(*) from member where m_name=?", {Variant(name)}), 0);
    }
  }
}

// Destructive actions ask first in the page: the post without confirm=1 shows what will happen with
// a form that posts it again, and changes nothing.
TEST_F(PanelPages, DestructiveActionsAskFirst) {
  const std::string admin = LoginAs(kAdminLogin);
  const std::string anna = LoginAs(kAnnaLogin);
  // Picks one of the columns of anna, whose id is 3. It is read as text because it is pasted into
  // the form fields and into the query that looks up the column's name.
  const std::string column = Text("select min(id) from menu where m_id=3");
  const struct {
    const std::string* cookie;
    std::string path;
    std::string fields;
    std::string names;  // what the question names
  } cases[] = {
      {&admin, "/Admin_password.asp?id=3", "action=reset", "<strong>anna</strong>"},
      {&anna, "/Admin_language.asp?id=3", "action=remove&suffix=_Eng", "<strong>英文</strong>"},
      {&anna, "/Admin_column.asp", "act=remove&id=" + column,
       "<strong>" + Text("select mn_name from menu where id=" + column) + "</strong>"},
  };
  // Counts menu rows because one of the actions removes a column. The other two would show in the
  // first part: a reset alters anna's stored password, and a removed edition loses its member row.
  auto snapshot = [&] {
    return Text("select group_concat(m_name || ':' || m_password, ',') from member") +
           std::to_string(Count("select count(*) from menu"));
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.fields);
    Answer asked = PostForm(*c.cookie, c.path, c.fields);
    ASSERT_EQ(asked.status, 200) << Log();
    EXPECT_NE(asked.body.find("id=\"confirm\""), std::string::npos) << asked.body;
    EXPECT_NE(asked.body.find(c.names), std::string::npos) << asked.body;
    // The form in the question must carry confirm=1 itself; without that field, submitting it
    // would only bring the question back.
    EXPECT_NE(asked.body.find("name=\"confirm\" value=\"1\""), std::string::npos);
    EXPECT_EQ(asked.body.find("confirm('"), std::string::npos) << "asked in the page, not by a dialog";
  }
  EXPECT_EQ(snapshot(), before);
  // Confirmed, the edition goes.
  Answer removed = PostForm(anna, "/Admin_language.asp?id=3", "action=remove&suffix=_Eng&confirm=1");
  // Uses the same fields as the unconfirmed case plus confirm=1, which shows that the missing
  // confirmation was what held the action back.
  EXPECT_NE(removed.body.find("id=\"done\""), std::string::npos) << removed.body;
  EXPECT_EQ(Count("select count(*) from member where m_name='anna_Eng'"), 0);
}

// Setting and resetting passwords: (who, whose, how) -> changed or refused.
TEST_F(PanelPages, PasswordsByRole) {
  enum How { kOwn, kSet, kReset };
  // The order of the rows matters, because changed passwords stay changed while each row logs in
  // with the seeded one. Anna's own change works, so no later row may act as anna, and agent1 is
  // reset only after the last row in which agent1 acts. Bob can keep acting because none of the
  // rows changes bob's password.
  const struct {
    Account who;
    int target;
    How how;
    std::string fields;
    bool changes;
    const char* message;  // shown instead, when not refused
  } cases[] = {
      {kAnnaLogin, kAnna, kOwn, "oldpassword=anna123&password=newpass1&password2=newpass1", true, nullptr},
      {kBobLogin, kBob, kOwn, "oldpassword=wrong&password=newpass1&password2=newpass1", false, kOldPasswordMessage},
      {kBobLogin, kBob, kOwn, "oldpassword=bob123&password=newpass1&password2=other11", false, kPasswordRepeatMessage},
      {kBobLogin, kCarl, kSet, "password=newpass1&password2=newpass1", false, nullptr},
      {kBobLogin, kCarl, kReset, "action=reset", false, nullptr},
      {kAgentLogin, kCarl, kSet, "password=newpass1&password2=newpass1", true, nullptr},
      {kAgentLogin, kAdmin, kSet, "password=newpass1&password2=newpass1", false, nullptr},
      {kAgentLogin, kAdmin, kReset, "action=reset", false, nullptr},
      {kAgentLogin, kAnnaEng, kReset, "action=reset&confirm=1", true, nullptr},
      {kAdminLogin, kAgent1, kReset, "action=reset&confirm=1", true, nullptr},
      {kAdminLogin, kBob, kSet, "password=tiny&password2=tiny", false, kPasswordLengthMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who.name) + " on account " + std::to_string(c.target) + ": " + c.fields);
    const std::string cookie = LoginAs(c.who);
    ASSERT_FALSE(cookie.empty());
    const std::string before = Text("select m_password from member where id=?", {Variant(int32_t{c.target})});
    const std::string path = c.how == kOwn ? "/Admin_password.asp" : "/Admin_password.asp?id=" + std::to_string(c.target);
    Answer answer = PostForm(cookie, path, c.fields);
    const std::string after = Text("select m_password from member where id=?", {Variant(int32_t{c.target})});
    const std::string name = Text("select m_name from member where id=?", {Variant(int32_t{c.target})});
    // An unchanged password can come with two kinds of answer. A mistake by someone who may use
    // the page shows a message in it, while an account without the right is redirected, and such
    // rows carry no message.
    if (!c.changes) {
      EXPECT_EQ(after, before);
      if (c.message) {
        EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
      } else {
        EXPECT_TRUE(answer.Refused()) << answer.status;
      }
      continue;
    }
    ASSERT_EQ(answer.status, 200) << Log();
    EXPECT_NE(after, before);
    EXPECT_TRUE(IsPasswordHash(after));
    std::string password = "newpass1";
    if (c.how == kReset) {
      const std::string marker = "id=\"new-password\">";
      const size_t at = answer.body.find(marker);
      ASSERT_NE(at, std::string::npos) << answer.body;
      // The new password is shown as two characters for each of its kResetPasswordBytes bytes, so
      // that many characters are cut out right behind the marker.
      password = answer.body.substr(at + marker.size(), 2 * kResetPasswordBytes);
      EXPECT_EQ(after.find(password), std::string::npos) << "kept hashed";
      // Shown once: the page opened again does not show it.
      EXPECT_EQ(Get(cookie, path).body.find(password), std::string::npos);
    }
    // Uses the typed password for a set and the one read from the page for a reset. A login that
    // works proves that the stored hash matches what the user was told.
    EXPECT_FALSE(LoginAs({name.c_str(), password.c_str()}).empty()) << name << "/" << password;
  }
}

// The password page of another account opens only for an account the caller manages.
TEST_F(PanelPages, PasswordPageOfAnotherAccount) {
  // Id 999 belongs to no account in this test and is refused in the same way as one the caller
  // does not manage. Anna's row with her own id shows that naming oneself in the query is allowed.
  const struct {
    Account who;
    int target;
    bool opens;
  } cases[] = {
      {kAdminLogin, kAgent1, true}, {kAgentLogin, kCarl, true},  {kAgentLogin, kAdmin, false},
      {kAnnaLogin, kBob, false},    {kAnnaLogin, kAnna, true},   {kAgentLogin, 999, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who.name) + " opens " + std::to_string(c.target));
    Answer answer = Get(LoginAs(c.who), "/Admin_password.asp?id=" + std::to_string(c.target));
    if (c.opens) {
      EXPECT_EQ(answer.status, 200) << Log();
      EXPECT_NE(answer.body.find("id=\"set\""), std::string::npos);
    } else {
      EXPECT_TRUE(answer.Refused()) << answer.status << answer.body.substr(0, 300);
    }
  }
}

// The member list: who sees whom, search by part of the name (case and "_" as typed), and paging
// whose links keep the search.
TEST_F(PanelPages, MemberListSearchAndPaging) {
  {
    auto db = OpenDb();
    // Makes page101 to page145, the first 41 under agent1 and the last four under the
    // administrator. Writing the rows directly avoids generating 45 sites, and the term of 100
    // days keeps them out of the list of ended terms. The password is a dummy, as none of them
    // logs in.
    for (int i = 1; i <= 45; ++i) {
      db->Execute("insert into member (m_name, m_password, m_level, m_AgentName, m_expire) "
                  "values (?, 'x', 1, ?, dateadd(d, 100, getdate()))",
                  {Variant("page" + std::to_string(100 + i)), Variant(int32_t{i <= 41 ? kAgent1 : kAdmin})});
    }
  }
  const std::string admin = LoginAs(kAdminLogin);
  const std::string agent = LoginAs(kAgentLogin);
  const std::string anna = LoginAs(kAnnaLogin);
  // stoi stops at the first character that is not a digit, so the markup behind the number does no
  // harm. A page without the marker gives -1, which cannot be confused with the total of 0 that
  // one row expects.
  auto total = [](const Answer& a) {
    const std::string marker = "id=\"total\">";
    const size_t at = a.body.find(marker);
    return at == std::string::npos ? -1 : std::stoi(a.body.substr(at + marker.size()));
  };
  auto rows = [](const Answer& a) {
    int n = 0;
    for (size_t at = a.body.find("class=\"member\""); at != std::string::npos;
         at = a.body.find("class=\"member\"", at + 1)) {
      ++n;
    }
    return n;
  };
  // With the four demo members the administrator sees 45 + 4 = 49 and agent1 sees 41 + 4 = 45. A
  // page holds 20 rows, so page 3 of 45 has 5 and page 3 of 41 has 1. The search a_e proves that
  // "_" is literal: as a wildcard it would match "age" in each of the 45 names, yet only anna_Eng
  // is found. Likewise page1% would match them all if "%" were a wildcard.
  const struct {
    const std::string* cookie;
    std::string query;
    int total;
    int rows;
  } cases[] = {
      {&admin, "", 49, 20},
      {&admin, "?search=page&page=3", 45, 5},
      {&admin, "?search=PAGE1&page=2", 45, 20},
      {&admin, "?search=page&page=99", 45, 5},  // past the last page: the last
      {&admin, "?search=page&page=x", 45, 20},
      {&admin, "?search=_eng", 1, 1},
      {&admin, "?search=a_e", 1, 1},
      {&admin, "?search=page1%25", 0, 0},  // "%" is a letter like any other
      {&admin, "?type=14", 1, 1},  // bob: term ended, not locked
      {&agent, "", 45, 20},         // anna, anna_Eng, bob, carl and 41 more
      {&agent, "?search=page", 41, 20},
      {&agent, "?search=page&page=3", 41, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Answer answer = Get(*c.cookie, "/Admin_User.asp" + c.query);
    ASSERT_EQ(answer.status, 200) << Log();
    EXPECT_EQ(total(answer), c.total) << answer.status << " " << answer.location << answer.body.substr(0, 2000);
    EXPECT_EQ(rows(answer), c.rows);
  }
  // An agent never sees another's members, not even when it searches for them.
  Answer other = Get(agent, "/Admin_User.asp?search=page14");
  EXPECT_EQ(total(other), 2);  // page140 and page141 are agent1's; page142..145 the administrator's
  EXPECT_EQ(other.body.find("page142"), std::string::npos);
  // Page links keep the search.
  Answer first = Get(admin, "/Admin_User.asp?search=page");
  EXPECT_NE(first.body.find("href=\"Admin_User.asp?search=page&amp;page=2\""), std::string::npos) << first.body;
  // Locking from the list is a form posting with the token.
  EXPECT_NE(first.body.find("action=\"admin_userco.asp\""), std::string::npos);
  // The other half of the check above: a plain link to the locking page would be a GET without the
  // token, so the list must not contain one.
  EXPECT_EQ(first.body.find("href=\"admin_userco.asp?"), std::string::npos);
  // A row's booking link opens the booking page with the member chosen.
  EXPECT_NE(Get(agent, "/Admin_bankadd.asp?id=5").body.find("<option value=\"5\" selected>bob</option>"),
            std::string::npos);
  // A member has no list.
  EXPECT_TRUE(Get(anna, "/Admin_User.asp").Refused());
}

// The administrator's notices link to the member list narrowed as they count; both links answer.
TEST_F(PanelPages, NoticeLinksOpenTheNarrowedMemberList) {
  // Gives carl, id 6, a term of exactly seven days from registration and no money, which is what
  // the first link's list has to single out. Bob needs no change, because his term has already
  // ended in the demo data.
  OpenDb()->Execute("update member set m_expire=dateadd(d, 7, m_regdate), m_money=0 where id=6");
  const std::string admin = LoginAs(kAdminLogin);
  auto notices = Client().Get("/Admin_manager.asp", {{"Cookie", admin}});
  ASSERT_TRUE(notices);
  ASSERT_EQ(notices->status, 200) << Log();
  // The two links differ only in the case of one letter, User and user, and the search is
  // case-sensitive, so each start finds its own link. Making the spelling uniform in the page or
  // here would send both rows to the same link.
  const struct {
    const char* link_start;
    const char* member;  // the one member listed
  } cases[] = {{"Admin_User.asp?", "carl"}, {"Admin_user.asp?", "bob"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link_start);
    const size_t at = notices->body.find(std::string("href=") + c.link_start);
    ASSERT_NE(at, std::string::npos) << notices->body;
    // Skips the five characters of href=. The attribute is written without quotes, so the loop
    // below takes the first space or '>' as its end.
    const size_t start = at + 5;
    // The link as a browser sends it: its bytes (in the page's code page) percent-encoded.
    std::string link = "/";
    for (size_t i = start; i < notices->body.size() && notices->body[i] != '>' && notices->body[i] != ' '; ++i) {
      const auto byte = static_cast<unsigned char>(notices->body[i]);
      // ASCII bytes are copied untouched, because '?', '&' and '=' must keep their meaning; Enc
      // would escape them. Bytes from 0x80 up are escaped one by one from the undecoded body, so
      // the server gets them back in the code page it wrote them in.
      if (byte < 0x80) {
        link += static_cast<char>(byte);
      } else {
        static const char kHex[] = "0123456789ABCDEF";
        link += '%';
        link += kHex[byte >> 4];
        link += kHex[byte & 15];
      }
    }
    Answer answer = Get(admin, link);
    ASSERT_EQ(answer.status, 200) << link << Log();
    // The '<' right after the 1 matters: without it a total of 10 or 15 would match too.
    EXPECT_NE(answer.body.find("id=\"total\">1<"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find(std::string("<td>") + c.member + "</td>"), std::string::npos) << answer.body;
  }
}

// Only the administrator may open the list of agents; agent1 is refused even though the search
// would find its own name. The search is in capitals and must still find agent1 as the single hit.
TEST_F(PanelPages, AgentListIsTheAdministrators) {
  const struct {
    Account who;
    bool shown;
  } cases[] = {{kAdminLogin, true}, {kAgentLogin, false}, {kAnnaLogin, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who.name);
    Answer answer = Get(LoginAs(c.who), "/Admin_agent.asp?search=AGENT");
    if (c.shown) {
      ASSERT_EQ(answer.status, 200) << Log();
      EXPECT_NE(answer.body.find("id=\"total\">1<"), std::string::npos) << answer.body;
      EXPECT_NE(answer.body.find(">agent1<"), std::string::npos);
    } else {
      EXPECT_TRUE(answer.Refused()) << answer.status;
    }
  }
}

// The lists' narrowing and order survive the paging links, and the export downloads what is shown as
// UTF-8 with a byte order mark.
TEST_F(PanelPages, MemberListFiltersSortAndExport) {
  const std::string admin = LoginAs(kAdminLogin);
  Answer sorted = Get(admin, "/Admin_User.asp?type=locked&sort=money_desc&days=9");
  ASSERT_EQ(sorted.status, 200) << Log();
  // The request also had days=9, which the expected link does not carry on, while type and sort
  // must both survive. The underscore appears as %5F and '&' as &amp; because the values are
  // escaped for the address and the whole link once more for HTML.
  EXPECT_NE(sorted.body.find("href=\"Admin_User.asp?type=locked&amp;sort=money%5Fdesc&amp;export=csv\""),
            std::string::npos) << sorted.body;
  EXPECT_NE(sorted.body.find("aria-sort=\"descending\""), std::string::npos);
  // A sort key that is no column's name is dropped, not passed on.
  Answer odd = Get(admin, "/Admin_User.asp?sort=m_money%3Bdrop");
  ASSERT_EQ(odd.status, 200) << Log();
  // %3B is a semicolon, so the key arrives as m_money;drop. Finding no "drop" in the page shows
  // that the text was not copied into the sorting, paging or export links.
  EXPECT_EQ(odd.body.find("drop"), std::string::npos);

  // The new name puts a comma, quotes and Chinese characters into one field, so a single row tests
  // both the quoting and the encoding of the export.
  OpenDb()->Execute("update member set m_name=? where m_name='bob'", {Variant("鲍勃, \"B\"")});
  // The search term travels in the installation's code page, as a browser would send it from the
  // panel's form, while the file that comes back is UTF-8. The answer is therefore read raw and
  // not passed through code_page_.Decode.
  auto csv = Client().Get("/Admin_User.asp?search=" + Enc(code_page_.Encode("鲍")) + "&export=csv", {{"Cookie", admin}});
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->status, 200) << Log();
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv->get_header_value("Content-Disposition"), "attachment; filename=\"members.csv\"");
  ASSERT_EQ(csv->body.rfind("\xEF\xBB\xBF用户名,", 0), 0u) << csv->body;
  // A field with a comma or quotes is wrapped in quotes and its inner quotes are doubled, so 鲍勃,
  // "B" is written as "鲍勃, ""B""". The leading line break shows that the name is the first field
  // of its row.
  EXPECT_NE(csv->body.find("\r\n\"鲍勃, \"\"B\"\"\",agent1,"), std::string::npos) << csv->body;
  Answer agent_csv = Get(LoginAs(kAgentLogin), "/Admin_agent.asp?export=csv");
  EXPECT_TRUE(agent_csv.Refused());
}

// The booking page shows the chosen member's statement with names, and never a statement of an
// account the operator may not book to.
TEST_F(PanelPages, BookingPageShowsTheMembersStatement) {
  const std::string admin = LoginAs(kAdminLogin);
  Answer form = Get(admin, "/Admin_bankadd.asp?id=3");
  ASSERT_EQ(form.status, 200) << Log();
  const std::string marker = "name=\"once_key\" value=\"";
  const size_t at = form.body.find(marker);
  ASSERT_NE(at, std::string::npos) << form.body;
  // Sends back both values the form handed out, the session's token and the form's 32-character
  // once_key. The rest is already form-encoded and must not go through Enc, which would escape its
  // percent signs again.
  auto post = Client().Post("/Admin_bankadd.asp?action=save", {{"Cookie", admin}},
                            "csrf_token=" + TokenIn(form.body) + "&once_key=" + form.body.substr(at + marker.size(), 32) +
                                "&selMember=3&selType=%C8%EB%D5%CB&txtMoney=12.5&txtNote=statement",
                            kForm);
  ASSERT_TRUE(post);
  ASSERT_EQ(post->status, 200) << Log();
  const std::string body = code_page_.Decode(post->body);
  EXPECT_NE(body.find("alert('账单添加成功！　');"), std::string::npos) << "the component's message stays";
  EXPECT_NE(body.find("anna 的账单"), std::string::npos) << body;
  // The booking must name its accounts, anna and admin, with the arrow escaped for HTML. The check
  // after it looks for the same note with the ids 3 and 1 in their place, which must not reach the
  // page.
  EXPECT_NE(body.find("<td>admin</td><td>statement anna&lt;-admin</td>"), std::string::npos) << body;
  EXPECT_EQ(body.find("statement 3&lt;-1"), std::string::npos) << "the operator's own row with ids is not shown";

  // agent1 asking for the administrator's statement gets its own first member's instead.
  Answer agent = Get(LoginAs(kAgentLogin), "/Admin_bankadd.asp?id=1");
  ASSERT_EQ(agent.status, 200) << Log();
  EXPECT_EQ(agent.body.find("admin 的账单"), std::string::npos);
  EXPECT_NE(agent.body.find(" 的账单</h2>"), std::string::npos) << agent.body;
}

// The home page of each level shows that level's figures and nothing of the others'.
TEST_F(PanelPages, HomePageByLevel) {
  // Returns the text between the element with this id and the next '<', for example "500 元" for
  // anna's balance. A missing element gives "(none)", so a figure that is not shown can be told
  // from one that is shown empty.
  auto cell = [](const Answer& a, const std::string& id) {
    const std::string marker = "id=\"" + id + "\">";
    const size_t at = a.body.find(marker);
    if (at == std::string::npos) return std::string("(none)");
    return a.body.substr(at + marker.size(), a.body.find('<', at + marker.size()) - at - marker.size());
  };
  const std::string admin_money = Text("select sum(m_money) as total_money from member");

  Answer admin = Get(LoginAs(kAdminLogin), "/index.asp");
  ASSERT_EQ(admin.status, 200) << Log();
  // The four members are anna, anna_Eng, bob and carl; the language edition counts as a member and
  // as a site of its own.
  EXPECT_EQ(cell(admin, "count-members"), "4");
  EXPECT_EQ(cell(admin, "count-agents"), "1");
  EXPECT_EQ(cell(admin, "count-sites"), "4");
  EXPECT_EQ(cell(admin, "count-ending"), "1");  // carl's trial ends in five days
  EXPECT_EQ(cell(admin, "balance"), admin_money + " 元");
  EXPECT_EQ(admin.body.find("id=\"pages\""), std::string::npos) << "no list of page files";
  EXPECT_NE(admin.body.find("Admin_User.asp"), std::string::npos);

  Answer agent = Get(LoginAs(kAgentLogin), "/index.asp");
  ASSERT_EQ(agent.status, 200) << Log();
  // The same figure as the administrator's, because the demo's four members all belong to agent1.
  // The number of agents, however, must be missing from this page and not merely be zero.
  EXPECT_EQ(cell(agent, "count-members"), "4");
  EXPECT_EQ(cell(agent, "count-agents"), "(none)");
  EXPECT_EQ(cell(agent, "balance"), Text("select m_money from member where id=2") + " 元");
  EXPECT_EQ(agent.body.find("id=\"pages\""), std::string::npos) << "no raw file list";
  EXPECT_NE(agent.body.find("carl"), std::string::npos);

  const std::string anna_cookie = LoginAs(kAnnaLogin);
  Answer anna = Get(anna_cookie, "/index.asp");
  ASSERT_EQ(anna.status, 200) << Log();
  EXPECT_EQ(anna.body.find("id=\"pages\""), std::string::npos);
  EXPECT_EQ(anna.body.find("id=\"count-members\""), std::string::npos);
  EXPECT_EQ(cell(anna, "balance"), "500 元");
  EXPECT_EQ(cell(anna, "term-end"), Text("select substr(m_expire, 1, 10) from member where id=3"));
  EXPECT_NE(anna.body.find("Home/anna_Eng/index.asp"), std::string::npos);
  EXPECT_EQ(anna.body.find("id=\"locked-notice\""), std::string::npos);
  EXPECT_EQ(anna.body.find("Admin_User.asp"), std::string::npos) << "no menu entry beyond the member's";
  EXPECT_NE(anna.body.find("agent1"), std::string::npos) << "anna's own opening deposit";
  EXPECT_EQ(anna.body.find("2&lt;-1"), std::string::npos) << "nobody else's bookings";

  // The lock is set directly in the database and the page is opened with the cookie from before,
  // so the notice must appear in a running session. This stays at the end because the checks above
  // expect anna to be unlocked.
  OpenDb()->Execute("update member set m_lock=1 where id=3");
  EXPECT_NE(Get(anna_cookie, "/index.asp").body.find("id=\"locked-notice\""), std::string::npos);
  Answer bob = Get(LoginAs(kBobLogin), "/index.asp");
  EXPECT_NE(bob.body.find("id=\"locked-notice\""), std::string::npos) << "bob's term has ended";
}

// A page above the account's level tells a logged-in account that it may not use the page, and
// asks only a visitor who has not logged in to log in.
TEST_F(PanelPages, PagesAboveTheLevelSayWhy) {
  const std::string anna = LoginAs(kAnnaLogin);
  const std::string agent = LoginAs(kAgentLogin);
  const struct {
    const std::string* cookie;
    const char* page;
  } cases[] = {
      {&anna, "/Admin_bankadd.asp"}, {&anna, "/admin_userco.asp"}, {&anna, "/admin_userinfo1.asp?id=3"},
      {&agent, "/Admin_system1.asp"}, {&agent, "/Admin_userinfo4.asp?id=3"},
  };
  // An empty cookie makes Get act for a visitor who has not logged in.
  const std::string nobody;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Answer answer = Get(*c.cookie, c.page);
    // These pages answer 200 with an explanation, unlike the forms in the other tests, which
    // redirect to error.asp; Refused() would be the wrong check here.
    ASSERT_EQ(answer.status, 200) << Log();
    // The text says that the account has no right to use this page. The words ruled out below,
    // "please first", would begin a request to log in, which makes no sense to someone who already
    // has.
    EXPECT_NE(answer.body.find("您的账号无权使用本页"), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find("请先"), std::string::npos);
    // A visitor is sent to the login, which brings it back to the page asked for.
    Answer visitor = Get(nobody, c.page);
    EXPECT_EQ(visitor.status, 302) << visitor.body;
    EXPECT_EQ(visitor.location.rfind("Login.asp?return=", 0), 0u) << visitor.location;
    // Leaves out the leading slash, so the check does not depend on whether the slash is escaped
    // in the return address. The file name and a query such as ?id=3 must still be there.
    EXPECT_NE(visitor.location.find(std::string(c.page).substr(1)), std::string::npos) << visitor.location;
  }
}

// The login returns to the page asked for when that is a path of this installation, and to the home
// page for anything else: another site, a scheme-relative address, backslash tricks, a scheme.
TEST_F(PanelPages, LoginReturnsOnlyToThisInstallation) {
  // The first two rows show that a local path keeps its query unchanged. Browsers treat a
  // backslash as a slash and drop tabs in an address, so the backslash and tab rows are not the
  // local paths they seem to be and must land on index.asp like the openly foreign ones.
  const struct {
    const char* asked;
    const char* lands;
  } cases[] = {
      {"/Admin_User.asp?search=an&page=2", "/Admin_User.asp?search=an&page=2"},
      {"/admin_userinfo1.asp?id=3", "/admin_userinfo1.asp?id=3"},
      {"http://evil.example/", "index.asp"},
      {"//evil.example/x", "index.asp"},
      {"/\\evil.example/x", "index.asp"},
      {"\\\\evil.example", "index.asp"},
      {"/\tevil", "index.asp"},
      {"javascript:alert(1)", "index.asp"},
      {"/x:y@evil.example", "index.asp"},
      {"/../etc/passwd", "index.asp"},
      {"", "index.asp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    // The address has to be escaped: left as it is, the '&' in /Admin_User.asp?search=an&page=2
    // would end the return field and make page=2 a field of its own.
    auto login = Client().Post("/Login.asp", std::string("username=admin&password=admin123&return=") + Enc(c.asked),
                               kForm);
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 302) << Log();
    EXPECT_EQ(login->get_header_value("Location"), c.lands);
  }
  // The login page keeps the return address in its form.
  Answer form = Get("", "/Login.asp?return=" + Enc("/Admin_agent.asp"));
  EXPECT_NE(form.body.find("name=\"return\" value=\"/Admin_agent.asp\""), std::string::npos) << form.body;
  // A foreign address must not even be written into the login form, whatever the later post would
  // do with it.
  EXPECT_EQ(Get("", "/Login.asp?return=" + Enc("//evil.example")).body.find("evil.example"), std::string::npos);
}

// Language editions: who may make and remove them, and what an edition is.
TEST_F(PanelPages, LanguageEditionsByRole) {
  // The rows build on each other. Anna's _Eng edition has to exist for the row that adds it a
  // second time and for the one that acts on the edition itself, so the row that removes it comes
  // last. Each action string also holds the suffix, since it is pasted behind action= in the body.
  const struct {
    Account who;
    int member;
    std::string action;
    bool allowed;
    const char* message;
  } cases[] = {
      {kAnnaLogin, kAnna, "add&suffix=_Big5", true, nullptr},
      {kAgentLogin, kAnna, "add&suffix=_Kor", true, nullptr},
      {kAdminLogin, kBob, "add&suffix=_Jap", true, nullptr},
      {kAnnaLogin, kAnna, "add&suffix=_Eng", false, kEditionExistsMessage},
      {kAnnaLogin, kAnna, "add&suffix=_Fr", false, kEditionSuffixMessage},
      {kBobLogin, kAnna, "add&suffix=_Jap", false, nullptr},
      {kAnnaLogin, kAnnaEng, "add&suffix=_Jap", false, nullptr},  // an edition has none
      {kAdminLogin, kAgent1, "add&suffix=_Eng", false, nullptr},  // nor has an agent
      {kBobLogin, kAnna, "remove&suffix=_Eng", false, nullptr},
      {kAgentLogin, kAnna, "remove&suffix=_Jap", false, kNoEditionMessage},
      {kAnnaLogin, kAnna, "remove&suffix=_Eng", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who.name) + " on " + std::to_string(c.member) + ": " + c.action);
    const std::string cookie = LoginAs(c.who);
    const std::string path = "/Admin_language.asp?id=" + std::to_string(c.member);
    // Counted anew for each row, because the allowed rows before it have already added editions.
    const int64_t members = Count("select count(*) from member");
    // The page's own forms carry the token; the refused cases are refused before any form shows.
    const std::string token = TokenIn(Get(cookie, "/Admin_password.asp").body);
    // confirm=1 goes with each post so that a removal is carried out at once instead of being
    // answered with the question; the rows that add an edition carry it too.
    auto res = Client().Post(path, {{"Cookie", cookie}}, "csrf_token=" + token + "&confirm=1&action=" + c.action, kForm);
    ASSERT_TRUE(res);
    Answer answer{res->status, code_page_.Decode(res->body), res->get_header_value("Location")};
    // Skips the seven characters of suffix=, so remove&suffix=_Eng gives _Eng, and anna's edition
    // is anna_Eng.
    const std::string suffix = c.action.substr(c.action.find("suffix=") + 7);
    const std::string owner = Text("select m_name from member where id=?", {Variant(int32_t{c.member})});
    const std::string edition = owner + suffix;
    if (!c.allowed) {
      if (c.message) {
        ASSERT_EQ(answer.status, 200) << Log();
        EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
      } else {
        EXPECT_TRUE(answer.Refused()) << answer.status << answer.body.substr(0, 200);
      }
      EXPECT_EQ(Count("select count(*) from member"), members);
      continue;
    }
    ASSERT_EQ(answer.status, 200) << Log();
    EXPECT_NE(answer.body.find("id=\"done\""), std::string::npos) << answer.body;
    if (c.action.rfind("add", 0) == 0) {
      EXPECT_EQ(Count("select count(*) from member"), members + 1);
      // The edition takes over the owner's stored password as it is, so the same password opens
      // both accounts. The checks after it compare menu entries, attributes and title with the
      // owner's, showing that the edition starts as a copy and not as an empty site.
      EXPECT_EQ(Text("select m_password from member where m_name=?", {Variant(edition)}),
                Text("select m_password from member where m_name=?", {Variant(owner)}));
      EXPECT_EQ(Count("select count(*) from menu where m_id=(select id from member where m_name=?)", {Variant(edition)}),
                Count("select count(*) from menu where m_id=(select id from member where m_name=?)", {Variant(owner)}));
      EXPECT_EQ(Count("select count(*) from attrib where m_id=(select id from member where m_name=?)", {Variant(edition)}),
                Count("select count(*) from attrib where m_id=(select id from member where m_name=?)", {Variant(owner)}));
      EXPECT_EQ(Text("select w_Title from website where m_id=(select id from member where m_name=?)", {Variant(edition)}),
                Text("select w_Title from website where m_id=(select id from member where m_name=?)", {Variant(owner)}));
      auto site = Client().Get("/Home/" + edition + "/index.asp");
      ASSERT_TRUE(site);
      EXPECT_EQ(site->status, 200);
      EXPECT_NE(answer.body.find(edition), std::string::npos) << "listed";
      EXPECT_EQ(answer.body.find(www().string()), std::string::npos) << "no server path in the page";
    } else {
      // This branch looks for leftovers under the fixed id of anna_Eng, so it fits just the one
      // removal the table allows. Another allowed removal would need the id of its own edition,
      // read before the post, since the member row is gone afterwards.
      EXPECT_EQ(Count("select count(*) from member"), members - 1);
      EXPECT_EQ(Count("select count(*) from website where m_id=?", {Variant(int32_t{kAnnaEng})}), 0);
      EXPECT_EQ(Count("select count(*) from menu where m_id=?", {Variant(int32_t{kAnnaEng})}), 0);
      EXPECT_FALSE(std::filesystem::exists(www() / "Home" / edition));
    }
  }
}

}  // namespace
}  // namespace velmora::testing
