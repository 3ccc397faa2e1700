// The HTTP API over real HTTP against a served copy of the demo: keys made through the key store,
// calls answered by the panel's components with the panel's refusals, idempotent bookings, refused
// keys, the rate limit, and the OpenAPI document against the calls the server answers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "api/api_key_store.h"
#include "api/api_routes.h"
#include "accounts/account_messages.h"
#include "accounts/site_domains.h"
#include "platform/database/recordset.h"
#include "platform/money.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

using nlohmann::json;

// Sends real requests to the served demo, then checks both the JSON answer and the database rows
// behind it. A test makes keys with Key, which writes them directly to the database, sends
// requests with Call, and reads the effects with Balance and Count. The cases rest on the demo's
// accounts: 1 is the administrator, 2 an agent and 3 a member of that agent. Calls within a test
// build on each other, because bookings, locks, bound names and audit rows stay for the later
// checks. A second fixture configures a TLS listener and checks that plain HTTP is then refused.
class ApiTest : public DemoServer {
 protected:
  // Returns just the secret, which is what the Authorization header carries. The name given here,
  // such as "key of 2", turns up in al_via of the audit rows, so changing its wording breaks the
  // counts that compare it.
  std::string Key(int32_t owner, const std::string& addresses = "", const std::string& expires = "") {
    auto db = OpenDb();
    return CreateApiKey(*db, owner, "key of " + std::to_string(owner), addresses, expires).secret;
  }

  // An empty key sends no Authorization header at all, which is how the 401 for missing
  // credentials is reached. The result is false when the request itself failed, so it has to be
  // checked before it is dereferenced.
  httplib::Result Call(const std::string& key, const std::string& method, const std::string& path,
                       const std::string& body = "", const std::string& idempotency = "") {
    httplib::Client client = Client();
    httplib::Headers headers;
    if (!key.empty()) headers.emplace("Authorization", "Bearer " + key);
    if (!idempotency.empty()) headers.emplace("Idempotency-Key", idempotency);
    const std::string full = "/api/v1" + path;
    if (method == "GET") return client.Get(full, headers);
    if (method == "POST") return client.Post(full, headers, body, "application/json");
    if (method == "PUT") return client.Put(full, headers, body, "application/json");
    if (method == "PATCH") return client.Patch(full, headers, body, "application/json");
    // Whatever is not matched above is sent as DELETE, so a test that needs another verb must add
    // a line for it first.
    return client.Delete(full, headers, body, "application/json");
  }

  // The amount comes back as text without trailing zeros: 500 plus a deposit of 100.50 reads
  // "600.5", not "600.50".
  std::string Balance(int32_t id) { return OpenDb()->Scalar("select m_money from member where id=?", {Variant(id)}).ToText(); }
  int64_t Count(const std::string& sql, std::vector<Variant> params = {}) {
    return OpenDb()->Scalar(sql, params).ToLong();
  }
};

// One table covers three roles and a caller with no key, so a change in rights shows up as a
// changed row. The refused calls are followed by counts, because a right status alone would not
// show that nothing was written.
TEST_F(ApiTest, CallsAnswerAsThePanelDecidesForTheKeysOwner) {
  const std::string admin = Key(1), agent = Key(2), member = Key(3);
  struct Case {
    const char* who;
    std::string key;
    const char* method;
    std::string path;
    std::string body;
    int status;
    const char* error;  // the panel's message, when refused
  };
  // The rows also fix the order of the checks. An agent deleting an unbound name of account 1 gets
  // 403, while the member doing so on its own account gets 404, so access is decided before the
  // name is looked up. A null error means the text is not compared, and the unreadable date in the
  // last row is still answered with 200.
  const Case cases[] = {
      {"admin", admin, "GET", "/accounts/3", "", 200, nullptr},
      {"agent", agent, "GET", "/accounts/3", "", 200, nullptr},
      {"agent", agent, "GET", "/accounts/1", "", 403, kNoAccessMessage},
      {"member", member, "GET", "/accounts/2", "", 403, kNoAccessMessage},
      {"agent", agent, "GET", "/accounts", "", 200, nullptr},
      {"member", member, "GET", "/accounts", "", 403, kNoAccessMessage},
      {"member", member, "POST", "/accounts/3/bookings", R"({"kind":"deposit","amount":"5"})", 403, kNoAccessMessage},
      {"agent", agent, "POST", "/accounts/1/bookings", R"({"kind":"deposit","amount":"5"})", 403, kNoAccessMessage},
      {"agent", agent, "POST", "/accounts/3/bookings", R"({"kind":"deposit","amount":"0"})", 422, kAmountMessage},
      {"agent", agent, "PUT", "/accounts/3/term", R"({"until":"2040-01-01"})", 403, kAdministratorOnlyMessage},
      {"agent", agent, "DELETE", "/accounts/3", "", 403, kAdministratorOnlyMessage},
      {"agent", agent, "POST", "/accounts/1/lock", R"({"reason":"x"})", 403, kNoAccessMessage},
      {"none", "", "GET", "/accounts/3", "", 401, nullptr},
      {"admin", admin, "GET", "/nothing/here", "", 404, nullptr},
      {"admin", admin, "POST", "/audit", "", 405, nullptr},
      {"agent", agent, "GET", "/accounts/3/domains", "", 200, nullptr},
      {"member", member, "GET", "/accounts/2/domains", "", 403, kNoAccessMessage},
      {"agent", agent, "POST", "/accounts/1/domains", R"({"name":"www.dora-garden.cn"})", 403, kNoAccessMessage},
      {"admin", admin, "POST", "/accounts/2/domains", R"({"name":"www.dora-garden.cn"})", 422, kDomainOwnerMessage},
      {"agent", agent, "POST", "/accounts/3/domains", R"({"name":"www.dora-garden.cn","kind":"spare"})", 422, nullptr},
      {"member", member, "DELETE", "/accounts/3/domains/www.nowhere.cn", "", 404, kDomainNotBoundMessage},
      {"agent", agent, "DELETE", "/accounts/1/domains/www.nowhere.cn", "", 403, kNoAccessMessage},
      {"member", member, "GET", "/audit", "", 200, nullptr},
      {"agent", agent, "GET", "/audit?what=lock&from=someday", "", 200, nullptr},
  };
  for (const Case& c : cases) {
    // Names the row in each failure message, since all rows share the same assertions below.
    SCOPED_TRACE(std::string(c.who) + " " + c.method + " " + c.path);
    auto res = Call(c.key, c.method, c.path, c.body);
    // A failed request has no response to read, so the test stops here instead of dereferencing
    // nothing.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    // Checked for the refusals too, including the 401, 404 and 405 rows: a client can parse the
    // body whatever the status.
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    json body = json::parse(res->body);
    if (c.error != nullptr) {
      EXPECT_EQ(body["error"], c.error);
    }
  }
  // The API's page answers only through /api/v1/ (where the scheme and the rate are checked).
  httplib::Headers bearer{{"Authorization", "Bearer " + admin}, {"X-Api-Route", "/accounts/3"}};
  // The request carries a valid administrator key and names a route in the header, so the 404
  // comes from the path itself and not from missing credentials.
  EXPECT_EQ(Client().Get("/Admin_api.asp", bearer)->status, 404);
  // Nothing of the refused calls was booked or changed.
  EXPECT_EQ(Count("select count(*) from bank"), 4);
  // The refused lock of account 1 would show here, as would any other account locked by mistake.
  EXPECT_EQ(Count("select count(*) from member where m_lock=1"), 0);
  EXPECT_EQ(Count("select count(*) from site_domain"), 0);
}

// Binds a primary name and an alias, reads them back, tries the refusals and then unbinds. Each
// step needs the one before it: the refusals, for instance, depend on a primary name already being
// there.
TEST_F(ApiTest, DomainsAreBoundListedAndUnboundWithTheDomainPagesRules) {
  const std::string agent = Key(2), member = Key(3);
  // Neither kind nor site is given, so this also covers the defaults: the name becomes the primary
  // one, with d_kind 0. The capitals are deliberate, as the list below must show the name in lower
  // case.
  auto bound = Call(agent, "POST", "/accounts/3/domains", R"({"name":"WWW.Dora-Garden.cn"})");
  ASSERT_EQ(bound->status, 200) << bound->body;
  // The member adds to what its agent began, and names the kind and the site explicitly. The
  // answer to a binding is the whole updated list, so no separate GET is needed to see both names.
  auto alias = Call(member, "POST", "/accounts/3/domains", R"({"name":"dora-garden.cn","kind":"alias","site":3})");
  ASSERT_EQ(alias->status, 200) << alias->body;
  json list = json::parse(alias->body);
  ASSERT_EQ(list["domains"].size(), 2u);
  EXPECT_EQ(list["domains"][0]["d_name"], "www.dora-garden.cn");
  EXPECT_EQ(list["domains"][0]["d_kind"], 0);
  EXPECT_EQ(list["domains"][1]["d_kind"], 1);
  EXPECT_EQ(list["domains"][0]["certificate"], kCertificateNoneMessage);
  EXPECT_EQ(list["sites"][0]["id"], 3);
  // The website row holds the primary name, and adding the alias must not replace it.
  EXPECT_EQ(OpenDb()->Scalar("select w_domain from website where m_id=3").TextOrEmpty(), "www.dora-garden.cn");
  // The certificate's state as the certificate orders left it.
  OpenDb()->Execute(
      "insert into certificate_state (c_name, c_state, c_valid_until, c_error, updated) "
      "values ('www.dora-garden.cn', 'valid', '2027-04-04 00:00:00', '', getdate())");
  auto listed = Call(agent, "GET", "/accounts/3/domains");
  ASSERT_EQ(listed->status, 200) << listed->body;
  // Just the date part of c_valid_until is shown: "2027-04-04 00:00:00" ends the message as
  // "2027-04-04".
  EXPECT_EQ(json::parse(listed->body)["domains"][0]["certificate"], std::string(kCertificateValidMessage) + "2027-04-04");

  // The page's refusals, with its messages.
  struct Case {
    const char* body;
    const char* error;
  } refusals[] = {
      {R"({"name":"www.dora-garden.cn"})", kDomainAlreadyMessage},
      {R"({"name":"www.second.cn"})", kDomainHasPrimaryMessage},
      {R"({"name":"www.second.cn","site":1})", kDomainSiteMessage},
  };
  // The first row repeats the bound primary name, so both the duplicate rule and the
  // single-primary rule could refuse it; the expected message shows that the duplicate is
  // reported. The second has a new name and meets the single-primary rule, and the third names a
  // site that is not account 3's.
  for (const Case& c : refusals) {
    auto res = Call(agent, "POST", "/accounts/3/domains", c.body);
    EXPECT_EQ(res->status, 422) << c.body << " " << res->body;
    EXPECT_EQ(json::parse(res->body)["error"], c.error) << c.body;
  }

  // Unbinding the primary name takes the alias with it.
  auto unbound = Call(agent, "DELETE", "/accounts/3/domains/www.dora-garden.cn");
  ASSERT_EQ(unbound->status, 200) << unbound->body;
  EXPECT_TRUE(json::parse(unbound->body)["domains"].empty());
  EXPECT_EQ(Count("select count(*) from site_domain"), 0);
  // The website row must be emptied with the binding, or it would go on naming a domain that is no
  // longer bound.
  EXPECT_EQ(OpenDb()->Scalar("select w_domain from website where m_id=3").TextOrEmpty(), "");
  // The domain page's audit rows, with the key's owner as actor.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='domain' and al_target=3 and al_actor=2 and "
                  "al_via='api key key of 2'"),
            2);
  // The agent has two rows, one for binding and one for unbinding, and the member has one for its
  // alias. The three refused bindings add none, and neither does the alias that went with the
  // primary name.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='domain' and al_actor=3"), 1);
}

// Follows one agent's key through a deposit, a statement, a lock and an unlock. The count of
// api_call rows near the end depends on the exact number of calls made before it, so an added call
// changes it.
TEST_F(ApiTest, BookingsTermAndLockGoThroughThePanelsRulesAndAudit) {
  const std::string agent = Key(2);
  auto res = Call(agent, "POST", "/accounts/3/bookings", R"({"kind":"deposit","amount":"100.50","note":"api"})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  // The demo's member starts with 500, and 500 + 100.50 = 600.5.
  EXPECT_EQ(Balance(3), "600.5");
  // The panel's two rows: the member's and the operator's.
  EXPECT_EQ(Count("select count(*) from bank where m_id=3 and b_adminid=2 and b_money=? and b_type='入账'",
                  {Variant(*Money::Parse("100.5"))}), 1);
  // The deposit is paid out of the agent's own account: its row carries -100.5 against the
  // member's 100.5, so the two cancel out.
  EXPECT_EQ(Count("select count(*) from bank where m_id=2 and b_adminid=2 and b_money=?", {Variant(*Money::Parse("-100.5"))}), 1);

  auto statement = Call(agent, "GET", "/accounts/3/bookings");
  ASSERT_EQ(statement->status, 200);
  EXPECT_EQ(json::parse(statement->body)["bookings"].size(), 2u);

  auto lock = Call(agent, "POST", "/accounts/3/lock", R"({"reason":"unpaid invoice 17"})");
  ASSERT_EQ(lock->status, 200) << lock->body;
  EXPECT_EQ(json::parse(lock->body)["m_lock"], 1);
  // al_via joins the key's name and the caller's reason with "; reason: ", so the row tells both
  // which key was used and why.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='lock' and al_target=3 and al_actor=2 and "
                  "al_via='api key key of 2; reason: unpaid invoice 17'"),
            1);
  auto unlock = Call(agent, "POST", "/accounts/3/unlock", "{}");
  ASSERT_EQ(unlock->status, 200) << unlock->body;
  EXPECT_EQ(json::parse(unlock->body)["m_lock"], 0);

  // Every call is in the audit log, refused ones too.
  auto refused = Call(agent, "GET", "/accounts/1");
  EXPECT_EQ(refused->status, 403);
  // The five are the deposit, the statement, the lock, the unlock and the refused read. They are
  // rows of their own, beside the 'lock' row that the action itself leaves.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='api_call' and al_actor=2"), 5);
  // For an api_call row al_after holds the answer's status as text, hence the quoted '403'.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='api_call' and al_after='403'"), 1);
}

TEST_F(ApiTest, TheAuditLogReadsWithTheAuditPagesFiltersAndRights) {
  const std::string admin = Key(1), agent = Key(2), member = Key(3);
  const std::string member_name = OpenDb()->Scalar("select m_name from member where id=3").TextOrEmpty();
  const std::string admin_name = OpenDb()->Scalar("select m_name from member where id=1").TextOrEmpty();
  // These three calls supply the rows for the filters: the administrator locks, the agent unlocks,
  // and the administrator reads its own account. Different actors for lock and unlock let the who
  // filter be told apart from the what filter.
  ASSERT_EQ(Call(admin, "POST", "/accounts/3/lock", "{}")->status, 200);
  ASSERT_EQ(Call(agent, "POST", "/accounts/3/unlock", "{}")->status, 200);
  ASSERT_EQ(Call(admin, "GET", "/accounts/1")->status, 200);
  // Uses EXPECT because an ASSERT cannot be used in a lambda that returns a value. A wrong status
  // is reported with its query and the body is parsed all the same.
  auto read = [&](const std::string& key, const std::string& query) {
    auto res = Call(key, "GET", "/audit" + query);
    EXPECT_EQ(res->status, 200) << query << " " << res->body;
    return json::parse(res->body);
  };
  // The three filters narrow together, and who and account take account names, not ids.
  json locks = read(admin, "?who=" + admin_name + "&what=lock&account=" + member_name);
  ASSERT_EQ(locks["total"], 1);
  EXPECT_EQ(locks["entries"][0]["al_action"], "lock");
  EXPECT_EQ(locks["entries"][0]["actor_name"], admin_name);
  EXPECT_EQ(locks["entries"][0]["target_name"], member_name);
  // The administrator locked but did not unlock, so this pair matches nothing although each filter
  // alone has rows.
  EXPECT_EQ(read(admin, "?who=" + admin_name + "&what=unlock")["total"], 0);
  EXPECT_EQ(read(admin, "?what=unlock&account=" + member_name)["total"], 1);
  EXPECT_EQ(read(admin, "?from=2001-01-01&to=2001-01-02")["total"], 0);
  // The agent reads its member's rows but not the administrator's own calls; the member its own.
  EXPECT_EQ(read(agent, "?what=unlock&account=" + member_name)["total"], 1);
  EXPECT_EQ(read(agent, "?what=api_call&who=" + admin_name)["total"], 0);
  // A lower bound, because the administrator's audit reads above are themselves logged as api
  // calls and add to the total.
  EXPECT_GE(read(admin, "?what=api_call&who=" + admin_name)["total"], 3);
  json own = read(member, "");
  // At least the lock and the unlock, which others did to this account: the member sees them as
  // the target, not as the actor.
  EXPECT_GE(own["total"], 2);
  for (const json& row : own["entries"]) {
    EXPECT_TRUE(row["target_name"] == member_name || row["actor_name"] == member_name) << row.dump();
  }
  // Newest first, a page at a time.
  json newest = read(admin, "");
  EXPECT_GT(newest["entries"][0]["id"].get<int64_t>(), newest["entries"][1]["id"].get<int64_t>());
  EXPECT_EQ(newest["page"], 1);
}

// The booking moves money, so a client that repeats a request after a lost answer must not pay
// twice. The balance and the bank rows are checked as well as the answers, since equal answers
// alone could hide a second booking.
TEST_F(ApiTest, AnIdempotentBookingPostedTwiceBooksOnce) {
  const std::string agent = Key(2);
  const std::string body = R"({"kind":"deposit","amount":"7"})";
  auto first = Call(agent, "POST", "/accounts/3/bookings", body, "invoice-4711");
  auto second = Call(agent, "POST", "/accounts/3/bookings", body, "invoice-4711");
  ASSERT_EQ(first->status, 200) << first->body;
  ASSERT_EQ(second->status, 200) << second->body;
  // The repeat returns the first answer unchanged, and a header is what tells the client it was a
  // replay.
  EXPECT_EQ(first->body, second->body);
  EXPECT_EQ(second->get_header_value("Idempotent-Replayed"), "true");
  // 500 + 7 = 507; a second booking would have made it 514.
  EXPECT_EQ(Balance(3), "507");
  EXPECT_EQ(Count("select count(*) from bank where m_id=3 and b_money=?", {Variant(Money::FromWhole(7))}), 1);
  // The same key with another body is refused; another key books again.
  auto other = Call(agent, "POST", "/accounts/3/bookings", R"({"kind":"deposit","amount":"8"})", "invoice-4711");
  EXPECT_EQ(other->status, 422);
  auto again = Call(agent, "POST", "/accounts/3/bookings", body, "invoice-4712");
  EXPECT_EQ(again->status, 200);
  // 507 + 7 = 514: the new key booked once more, and the refused deposit of 8 left no trace in the
  // balance.
  EXPECT_EQ(Balance(3), "514");
}

TEST_F(ApiTest, RevokedExpiredAndAddressBoundKeysAreRefused) {
  const std::string revoked = Key(1);
  {
    auto db = OpenDb();
    // Finds the key by the highest id, which works because it is the newest one at this point.
    // Making the other keys before this step would revoke the wrong one.
    RevokeApiKey(*db, db->Scalar("select max(id) from api_key").ToLong(), 0);
  }
  const std::string expired = Key(1, "", "2001-01-01");
  const std::string elsewhere = Key(1, "203.0.113.9");
  const std::string here = Key(1, "203.0.113.9, 127.0.0.1");
  struct Case {
    std::string key;
    int status;
    const char* why;
  } cases[] = {
      {revoked, 401, "the API key was revoked"},
      {expired, 401, "the API key has expired"},
      {elsewhere, 401, "the API key is not for this address"},
      {"vk_" + std::string(64, 'a'), 401, "unknown API key"},
      {"guess", 401, "not an API key"},
      {here, 200, nullptr},
  };
  // Each refusal has its own text although the status is 401 throughout. A secret of the right
  // form that was never issued is "unknown", while "guess" does not even have the form of a key.
  for (const Case& c : cases) {
    auto res = Call(c.key, "GET", "/accounts/3");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.why != nullptr) {
      EXPECT_EQ(json::parse(res->body)["error"], c.why);
    }
  }
}

TEST_F(ApiTest, EachKeyHasItsRate) {
  // Both keys belong to account 1, so the last check would fail if the rate were counted per owner
  // instead of per key.
  const std::string busy = Key(1), calm = Key(1);
  int refused = 0;
  std::string retry_after;
  // Forty calls in quick succession are meant to exceed the allowance. How many are refused
  // depends on timing, so the test asks only for at least one, together with its Retry-After
  // header.
  for (int i = 0; i < 40; ++i) {
    auto res = Call(busy, "GET", "/openapi.json");
    if (res->status == 429) {
      ++refused;
      retry_after = res->get_header_value("Retry-After");
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_FALSE(retry_after.empty());
  EXPECT_EQ(Call(calm, "GET", "/accounts/3")->status, 200);
}

// Compares the document with the server from both sides: every listed operation is called, and the
// number of operations must match the route table. A route missing from the document fails the
// count, and an operation the server does not know fails its call.
TEST_F(ApiTest, TheOpenApiDocumentListsEveryCallTheServerAnswers) {
  auto res = Call("", "GET", "/openapi.json");
  ASSERT_EQ(res->status, 200);
  json doc = json::parse(res->body);
  EXPECT_EQ(doc["openapi"], "3.0.3");
  size_t operations = 0;
  for (auto& [path, ops] : doc["paths"].items()) {
    for (auto& [method, op] : ops.items()) {
      // Counted before the skip below, so that the operation which is not called here still enters
      // the comparison with the route table.
      ++operations;
      // The document's paths include the prefix that Call adds itself, so it is cut off here to
      // avoid sending it twice.
      std::string concrete = path.substr(std::string("/api/v1").size());
      for (const char* param : {"{id}", "{name}"}) {
        // Fills the placeholders with a value that should match no account, so
        // "/accounts/{id}/lock" is sent as "/accounts/999999/lock" and the walk gets a refusal
        // instead of changing the demo.
        if (size_t at = concrete.find(param); at != std::string::npos) concrete.replace(at, strlen(param), "999999");
      }
      std::string upper = method;
      for (char& c : upper) c = static_cast<char>(std::toupper(c));
      if (concrete == "/backup") continue;  // a real download; answered in backup tests
      // A key of its own per call: the walk makes more calls than one key's burst allows.
      auto answer = Call(Key(1), upper, concrete, upper == "GET" ? "" : "{}");
      ASSERT_TRUE(answer);
      // Answered by the call (a result or its refusal), never "no such call" or a wrong method.
      json answered = json::parse(answer->body, nullptr, false);
      // The parser is told not to throw, so a body that is not JSON arrives here as a non-object
      // and fails with its method, path and text.
      ASSERT_TRUE(answered.is_object()) << upper << " " << concrete << ": " << answer->status << " " << answer->body;
      const std::string error = answered.value("error", "");
      // Tests for the prefix, not for the status: a 404 because account 999999 does not exist is a
      // proper answer of the call.
      EXPECT_EQ(error.rfind("no such call", 0), std::string::npos) << upper << " " << concrete;
      EXPECT_NE(answer->status, 405) << upper << " " << concrete;
    }
  }
  // The document's operations are exactly the server's route table and the document itself.
  EXPECT_EQ(operations, ApiRoutes().size() + 1);
  // A call outside the document is no call of the server.
  auto unknown = Call(Key(1), "GET", "/accounts/3/secrets");
  EXPECT_EQ(unknown->status, 404);
  // docs/api.md has an example of every call.
  const std::string doc_text = ReadAll(std::filesystem::path(VELMORA_SOURCE_DIR) / "docs" / "api.md");
  for (const ApiRoute& route : ApiRoutes()) {
    // Looks for a heading made of the method and the path exactly as the route table writes it,
    // placeholders included, so renaming a route means editing its heading too.
    EXPECT_NE(doc_text.find(std::string("### ") + route.method + " /api/v1" + route.path), std::string::npos)
        << route.method << " " << route.path;
  }
}

// The document the server answers passes a validator of its own (the OpenAPI 3.0 schema, every
// reference resolved): tests/api/validate_openapi.sh.
TEST_F(ApiTest, TheOpenApiDocumentIsValidOpenApi) {
  auto res = Call("", "GET", "/openapi.json");
  ASSERT_EQ(res->status, 200);
  const std::filesystem::path doc = std::filesystem::path(::testing::TempDir()) / "velmora-openapi.json";
  WriteAll(doc, res->body);
  const std::string out = doc.string() + ".out";
  // The paths are quoted for the shell because directories may contain spaces. Both output streams
  // go to a file, since std::system returns just a status and the validator's messages are needed
  // when it fails.
  const std::string command = std::string("'") + VELMORA_SOURCE_DIR + "/tests/api/validate_openapi.sh' '" +
                              VELMORA_BINARY_DIR + "' '" + doc.string() + "' > '" + out + "' 2>&1";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0) << ReadAll(out);
  // The exit status alone is not enough: the success text must be there too, so a script that
  // ended with 0 without validating would fail the test.
  EXPECT_NE(ReadAll(out).find("valid OpenAPI 3.0.3"), std::string::npos) << ReadAll(out);
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// An installation with an HTTPS listener configured: the API refuses plain HTTP, and says so in JSON.
class ApiWithTlsConfigured : public DemoServer {
 protected:
  // Port 0 lets the system pick a free one. The test below talks to the plain port alone; what
  // matters is that a listener is configured.
  void Configure(Installation& installation) override { installation.tls_listen = "127.0.0.1:0"; }
};

// The key has the right form but was never issued, yet the answer is 403 and not 401: the scheme
// is checked before the key is looked up.
TEST_F(ApiWithTlsConfigured, PlainHttpIsRefusedWithAnAnswerTellingToUseHttps) {
  auto res = Client().Get("/api/v1/accounts/3", {{"Authorization", "Bearer vk_" + std::string(64, 'a')}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(nlohmann::json::parse(res->body)["error"], "the API answers over HTTPS only: use https://");
  // The panel's pages still answer on plain HTTP as before (the redirects are the TLS room's).
  EXPECT_NE(Client().Get("/Login.asp")->status, 403);
}

}  // namespace
}  // namespace velmora::testing
