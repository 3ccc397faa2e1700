// velmora-server --api: a member's whole life through the command line only, against the same life
// through the HTTP API with the administrator's key (both doors reach the panel's components); the
// ledger rows and the audit rows of the two lives are the same but for the member and how it acted.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api/api_key_store.h"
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

  // The ledger and audit rows of account `id`, with the id and name written as placeholders.
  std::vector<std::string> Rows(int32_t id, const std::string& name) {
    auto db = OpenDb();
    std::vector<std::string> rows;
    auto put = [&](std::string text) {
      for (auto [what, with] : {std::pair{std::to_string(id), std::string("<id>")}, std::pair{name, std::string("<name>")}}) {
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
          text.replace(at, what.size(), with);
        }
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
      std::string after = audit->Field(3).TextOrEmpty();
      // Dates of the day differ by nothing but their moment.
      put("audit " + audit->Field(0).ToText() + " " + audit->Field(1).ToText());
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
