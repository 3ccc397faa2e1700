// velmora-server --api: a member's whole life through the command line only, against the same life
// through the HTTP API with the administrator's key (both doors reach the panel's components); the
// ledger rows and the audit rows of the two lives are the same but for the member and how it acted.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <cctype>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "api/api_key_store.h"
#include "platform/code_page.h"
#include "platform/database/recordset.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

using nlohmann::json;

struct CliRun {
  int exit_code = -1;
  std::string out;
};

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class ApiCommandLine : public DemoServer {
 protected:
  CliRun Cli(const std::vector<std::string>& args) {
    std::string command = Quote(PageProgram().string()) + " --config " + Quote((root() / "velmora.conf").string());
    for (const std::string& a : args) command += " " + Quote(a);
    command += " 2>&1";
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // The ledger and audit rows of account `id` (the audit rows with what they changed), with the id (a
  // whole number), the name and an archive's moment written as placeholders.
  std::vector<std::string> Rows(int32_t id, const std::string& name) {
    auto db = OpenDb();
    std::vector<std::string> rows;
    auto put = [&](std::string text) {
      text = std::regex_replace(text, std::regex("-[0-9]{14}\\.tar\\.gz"), "-<moment>.tar.gz");
      auto digit = [&](size_t at) { return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); };
      const std::string number = std::to_string(id);
      for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
        if ((at > 0 && digit(at - 1)) || digit(at + number.size())) continue;
        text.replace(at, number.size(), "<id>");
      }
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 6)) {
        text.replace(at, name.size(), "<name>");
      }
      rows.push_back(text);
    };
    auto bank = db->Query("select b_adminid, b_money, b_type, b_note from bank where m_id=? order by id", {Variant(id)});
    for (; !bank->Eof(); bank->MoveNext()) {
      put("bank " + bank->Field(0).ToText() + " " + bank->Field(1).ToText() + " " + bank->Field(2).ToText() + " " +
          bank->Field(3).TextOrEmpty());
    }
    auto audit = db->Query(
        "select al_actor, al_action, al_before, al_after from audit_log where al_target=? and al_action<>'api_call' "
        "order by id",
        {Variant(id)});
    for (; !audit->Eof(); audit->MoveNext()) {
      put("audit " + audit->Field(0).ToText() + " " + audit->Field(1).ToText() + " [" +
          audit->Field(2).TextOrEmpty() + "] -> [" + audit->Field(3).TextOrEmpty() + "]");
    }
    return rows;
  }
};

TEST_F(ApiCommandLine, AMembersWholeLifeThroughTheCommandLineBooksAndAuditsAsThroughTheApi) {
  const std::string key = CreateApiKey(*OpenDb(), 1, "life", "", "").secret;
  auto http = [&](const std::string& method, const std::string& path, const std::string& body) {
    httplib::Headers headers{{"Authorization", "Bearer " + key}};
    httplib::Client client = Client();
    const std::string full = "/api/v1" + path;
    httplib::Result res = method == "POST"   ? client.Post(full, headers, body, "application/json")
                          : method == "DELETE" ? client.Delete(full, headers, body, "application/json")
                                               : client.Get(full, headers);
    EXPECT_TRUE(res);
    EXPECT_LT(res->status, 300) << method << " " << path << ": " << res->body;
    return json::parse(res->body);
  };
  auto cli = [&](const std::string& method, const std::string& path, const std::string& body) {
    CliRun run = Cli({"--api", method, path, body, "--json"});
    EXPECT_EQ(run.exit_code, 0) << method << " " << path << ": " << run.out;
    return json::parse(run.out);
  };
  struct Door {
    std::function<json(const std::string&, const std::string&, const std::string&)> call;
    std::string name;
    int32_t id = 0;
  } doors[] = {{cli, "cora"}, {http, "dora"}};
  for (Door& door : doors) {
    json made = door.call("POST", "/accounts",
                          R"({"name":")" + door.name + R"(","password":"Garden-2027","templet":"blue","shuju":1,)"
                          R"("term":"2030-01-01","price":"300"})");
    door.id = made["id"].get<int32_t>();
    const std::string at = "/accounts/" + std::to_string(door.id);
    door.call("POST", at + "/bookings", R"({"kind":"deposit","amount":"1000","note":"first"})");
    door.call("POST", at + "/term", R"({"until":"2032-01-01","price":"300"})");
    door.call("POST", at + "/lock", R"({"reason":"unpaid"})");
    door.call("POST", at + "/unlock", R"({"reason":"paid"})");
    door.call("DELETE", at, R"({"reason":"ended"})");
    door.call("POST", "/archives/" + door.name + "/restore", "");
  }
  const std::vector<std::string> by_cli = Rows(doors[0].id, "cora");
  const std::vector<std::string> by_http = Rows(doors[1].id, "dora");
  EXPECT_EQ(by_cli, by_http);
  // The life left its bookings (deposit, the operator's side is on the administrator) and its audit rows.
  EXPECT_GE(by_cli.size(), 7u);
  auto db = OpenDb();
  EXPECT_EQ(db->Scalar("select count(*) from audit_log where al_via='command line; reason: unpaid' and al_action='lock'").ToLong(), 1);
  EXPECT_EQ(db->Scalar("select m_money from member where id=?", {Variant(doors[0].id)}).ToText(),
            db->Scalar("select m_money from member where id=?", {Variant(doors[1].id)}).ToText());
}

// The panel's doors as the administrator's browser uses them: its session cookie, each form's request
// token (and one-time key), the confirmation steps of the pages that ask first.
class PanelLife : public ApiCommandLine {
 protected:
  struct Form {
    std::string action;
    std::string fields;
  };

  std::string Login() {
    auto login = Client().Post("/Login.asp", "username=admin&password=admin123", "application/x-www-form-urlencoded");
    return login ? SessionCookieOf(login) : "";
  }
  std::string Page(const std::string& path) {
    auto res = Client().Get(path, {{"Cookie", cookie_}});
    EXPECT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    return res ? res->body : "";
  }
  // Posts fields (URL-encoded) to path; the answer's status and raw body, or the redirect's target.
  std::pair<int, std::string> Post(const std::string& path, const std::string& fields) {
    httplib::Headers headers{{"Cookie", cookie_}, {"Referer", "http://127.0.0.1:" + std::to_string(port()) + path}};
    auto res = Client().Post(path, headers, fields, "application/x-www-form-urlencoded");
    EXPECT_TRUE(res) << path;
    if (!res) return {0, ""};
    if (res->status == 302) return {302, res->get_header_value("Location")};
    return {res->status, res->body};
  }
  // The page's first form after `marker`: where it posts and its hidden fields, encoded for posting.
  static Form HiddenFormAfter(const std::string& page, const std::string& marker) {
    auto unescape = [](std::string text) {
      for (auto [entity, plain] : {std::pair{"&amp;", "&"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}}) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
          text.replace(at, std::string(entity).size(), plain);
        }
      }
      return text;
    };
    auto between = [&](size_t from, const std::string& open, const std::string& close) {
      const size_t at = page.find(open, from);
      if (at == std::string::npos) return std::string();
      const size_t end = page.find(close, at + open.size());
      return unescape(page.substr(at + open.size(), end - at - open.size()));
    };
    Form form;
    const size_t start = page.find(marker);
    if (start == std::string::npos) return form;
    const size_t form_at = page.find("<form method=\"post\"", start);
    if (form_at == std::string::npos) return form;
    form.action = "/" + between(form_at, "action=\"", "\"");
    const size_t form_end = page.find("</form>", form_at);
    const std::string hidden = "<input type=\"hidden\" name=\"";
    for (size_t at = page.find(hidden, form_at); at != std::string::npos && at < form_end;
         at = page.find(hidden, at + 1)) {
      const std::string name = between(at, "name=\"", "\"");
      const std::string value = between(at, "value=\"", "\"");
      form.fields += (form.fields.empty() ? "" : "&") + name + "=" + httplib::detail::encode_query_param(value);
    }
    return form;
  }

  std::string cookie_;
};

// The same life as through the command line, driven through the control panel's pages: the member's
// ledger and audit rows are the same but for the member. The panel deletes a member only by the sweep
// over expired, locked members, so this life ends the term (set without charge) and locks the member
// again before its deletion, through both doors alike.
TEST_F(PanelLife, AMembersWholeLifeThroughThePanelBooksAndAuditsAsThroughTheCommandLine) {
  cookie_ = Login();
  ASSERT_FALSE(cookie_.empty());
  // A member of agent1's: its renewal is charged, booked with the agent as maker.
  const std::string name = "pena";
  // Create.
  {
    auto [status, body] = Post("/Admin_adduser.asp", "csrf_token=" + TokenIn(Page("/Admin_adduser.asp")) +
                                                         "&name=" + name +
                                                         "&password=Garden-2027&password2=Garden-2027&agent=2"
                                                         "&templet=blue&shuju=1&term=2030-01-01&price=300&email=&phone=");
    ASSERT_EQ(status, 200);
    ASSERT_NE(body.find("id=\"created\""), std::string::npos) << CodePage::FromName("GB2312").Decode(body);
  }
  const Variant made = OpenDb()->Scalar("select id from member where m_name=?", {Variant(name)});
  ASSERT_FALSE(made.IsEmptyOrNull());
  const std::string id = std::to_string(made.ToLong());
  // Deposit: the ledger's form with its one-time key; its type is the page's own text (GB2312).
  {
    Form ledger = HiddenFormAfter(Page("/Admin_bankadd.asp"), "<form method=\"post\" action=\"Admin_bankadd.asp");
    EXPECT_EQ(ledger.action, "/Admin_bankadd.asp?action=save");
    EXPECT_NE(ledger.fields.find("once_key="), std::string::npos) << ledger.fields;
    auto [status, body] = Post(ledger.action, ledger.fields + "&selMember=" + id +
                                                  "&selType=%C8%EB%D5%CB&txtMoney=1000&txtNote=first");  // 入账
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("alert("), std::string::npos) << CodePage::FromName("GB2312").Decode(body);
  }
  // Renew with charge: the term page's preview, then its confirmation (with its one-time key).
  {
    const std::string term = "/admin_userinfo1.asp?id=" + id;
    auto [status, preview] = Post("/admin_userinfo1.asp?action=preview&id=" + id,
                                  "csrf_token=" + TokenIn(Page(term)) + "&newdate=2032-01-01&txtWebPrice=300");
    ASSERT_EQ(status, 200);
    Form confirm = HiddenFormAfter(preview, "id=\"confirm\"");
    ASSERT_EQ(confirm.action, "/admin_userinfo1.asp?action=save&id=" + id) << CodePage::FromName("GB2312").Decode(preview);
    EXPECT_NE(confirm.fields.find("once_key="), std::string::npos) << confirm.fields;
    auto [saved, body] = Post(confirm.action, confirm.fields);
    EXPECT_EQ(saved, 200);
    EXPECT_NE(body.find("id=\"message\""), std::string::npos) << CodePage::FromName("GB2312").Decode(body);
  }
  // Lock with a reason (the page asks first) and unlock (it does not).
  auto lock = [&](const std::string& reason) {
    auto [status, asking] = Post("/admin_userco.asp", "csrf_token=" + TokenIn(Page("/admin_userco.asp")) +
                                                          "&txtaction=lock&isNotUse=" + id + "&txtUnlock=&reason=" + reason);
    ASSERT_EQ(status, 200);
    Form confirm = HiddenFormAfter(asking, "id=\"confirm\"");
    ASSERT_EQ(confirm.action, "/admin_userco.asp") << CodePage::FromName("GB2312").Decode(asking);
    EXPECT_NE(confirm.fields.find("confirm=1"), std::string::npos) << confirm.fields;
    EXPECT_EQ(OpenDb()->Scalar("select m_lock from member where id=?", {made}).ToLong(), 0) << "only asked yet";
    EXPECT_EQ(Post(confirm.action, confirm.fields).first, 200);
    EXPECT_EQ(OpenDb()->Scalar("select m_lock from member where id=?", {made}).ToLong(), 1);
  };
  lock("unpaid");
  EXPECT_EQ(Post("/admin_userco.asp", "csrf_token=" + TokenIn(Page("/admin_userco.asp")) +
                                          "&txtaction=lock&isNotUse=&txtUnlock=" + id).first,
            200);
  EXPECT_EQ(OpenDb()->Scalar("select m_lock from member where id=?", {made}).ToLong(), 0);
  // The term ended (set without charge, with its confirmation) and locked again: the sweep deletes it.
  {
    auto [status, asking] = Post("/Admin_userinfo4.asp?action=confirm&id=" + id,
                                 "csrf_token=" + TokenIn(Page("/Admin_userinfo4.asp?id=" + id)) + "&newdate=2020-01-01");
    ASSERT_EQ(status, 200);
    Form confirm = HiddenFormAfter(asking, "<form method=\"post\" action=\"Admin_userinfo4.asp?action=save");
    ASSERT_EQ(confirm.action, "/Admin_userinfo4.asp?action=save&id=" + id) << CodePage::FromName("GB2312").Decode(asking);
    EXPECT_EQ(Post(confirm.action, confirm.fields).first, 200);
  }
  lock("ended");
  // Delete: the administrator's sweep, confirmed, archives the member first.
  {
    auto [status, where] = Post("/Admin_userclose.asp?cz=kill",
                                "csrf_token=" + TokenIn(Page("/Admin_userclose.asp")) + "&confirm=1");
    EXPECT_EQ(status, 302);
    EXPECT_EQ(where, "Admin_userclose.asp?done=kill");
    EXPECT_EQ(OpenDb()->Scalar("select count(*) from member where id=?", {made}).ToLong(), 0) << Log();
  }
  // Restore from the archives' page.
  {
    auto [status, body] =
        Post("/Admin_archive.asp", "csrf_token=" + TokenIn(Page("/Admin_archive.asp")) + "&action=restore&name=" + name);
    EXPECT_EQ(status, 200);
    EXPECT_NE(CodePage::FromName("GB2312").Decode(body).find("已恢复会员 " + name), std::string::npos);
  }

  // The same life through the command line.
  auto cli = [&](const std::string& method, const std::string& path, const std::string& body) {
    CliRun run = Cli({"--api", method, path, body, "--json"});
    EXPECT_EQ(run.exit_code, 0) << method << " " << path << ": " << run.out;
    return json::parse(run.out);
  };
  json created = cli("POST", "/accounts",
                     R"({"name":"cora","password":"Garden-2027","agent":"2","templet":"blue","shuju":1,"term":"2030-01-01",)"
                     R"("price":"300"})");
  const int32_t cora = created["id"].get<int32_t>();
  const std::string at = "/accounts/" + std::to_string(cora);
  cli("POST", at + "/bookings", R"({"kind":"deposit","amount":"1000","note":"first"})");
  cli("POST", at + "/term", R"({"until":"2032-01-01","price":"300"})");
  cli("POST", at + "/lock", R"({"reason":"unpaid"})");
  cli("POST", at + "/unlock", R"({"reason":"paid"})");
  cli("PUT", at + "/term", R"({"until":"2020-01-01"})");
  cli("POST", at + "/lock", R"({"reason":"ended"})");
  cli("DELETE", at, R"({"reason":"ended"})");
  cli("POST", "/archives/cora/restore", "");

  const std::vector<std::string> by_panel = Rows(static_cast<int32_t>(made.ToLong()), name);
  const std::vector<std::string> by_cli = Rows(cora, "cora");
  EXPECT_EQ(by_panel, by_cli);
  EXPECT_GE(by_panel.size(), 10u);
  auto db = OpenDb();
  EXPECT_EQ(db->Scalar("select m_money from member where m_name=?", {Variant(name)}).ToText(),
            db->Scalar("select m_money from member where id=?", {Variant(cora)}).ToText());
  EXPECT_EQ(db->Scalar("select m_expire from member where m_name=?", {Variant(name)}).ToText(),
            db->Scalar("select m_expire from member where id=?", {Variant(cora)}).ToText());
}

// A lock's reason through the command line or the API is kept with the lock (which the closed sites
// show), as the lock page keeps it, and goes with the unlock.
TEST_F(ApiCommandLine, ALocksReasonIsKeptWithTheLockThroughEitherDoor) {
  const std::string key = CreateApiKey(*OpenDb(), 1, "reasons", "", "").secret;
  auto http = [&](const std::string& path, const std::string& body) {
    httplib::Result res = Client().Post("/api/v1" + path, {{"Authorization", "Bearer " + key}}, body, "application/json");
    return res && res->status == 200;
  };
  auto cli = [&](const std::string& path, const std::string& body) {
    return Cli({"--api", "POST", path, body}).exit_code == 0;
  };
  struct Case {
    const char* door;
    std::function<bool(const std::string&, const std::string&)> call;
    int32_t member;
    std::string reason;
  } cases[] = {{"command line", cli, 3, "unpaid invoice 4711"}, {"api", http, 6, "欠费"}};
  auto db = OpenDb();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.door);
    const std::string at = "/accounts/" + std::to_string(c.member);
    ASSERT_TRUE(c.call(at + "/lock", json{{"reason", c.reason}}.dump()));
    EXPECT_EQ(db->Scalar("select m_lock from member where id=?", {Variant(c.member)}).ToLong(), 1);
    EXPECT_EQ(db->Scalar("select m_lock_reason from member where id=?", {Variant(c.member)}).TextOrEmpty(), c.reason);
    EXPECT_EQ(db->Scalar("select al_after from audit_log where al_action='lock' and al_target=? order by id desc",
                         {Variant(c.member)})
                  .TextOrEmpty(),
              "m_lock=1 reason=" + c.reason);
    ASSERT_TRUE(c.call(at + "/unlock", R"({"reason":"paid"})"));
    EXPECT_EQ(db->Scalar("select m_lock from member where id=?", {Variant(c.member)}).ToLong(), 0);
    EXPECT_EQ(db->Scalar("select m_lock_reason from member where id=?", {Variant(c.member)}).TextOrEmpty(), "");
  }
}

TEST_F(ApiCommandLine, ExitCodesAndMessagesAreFitForScripts) {
  CliRun refused = Cli({"--api", "POST", "/accounts/3/bookings", R"({"kind":"deposit","amount":"0"})"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.out.find("发生金额必须大于0"), std::string::npos) << refused.out;
  CliRun unknown = Cli({"--api", "GET", "/nothing", "--json"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(json::parse(unknown.out)["status"], 404);
  CliRun read = Cli({"--api", "GET", "/accounts/3"});
  EXPECT_EQ(read.exit_code, 0);
  EXPECT_NE(read.out.find("m_name\tanna"), std::string::npos) << read.out;
}

}  // namespace
}  // namespace velmora::testing
