// The HTTP API's site generation, template change, language editions and backups over real HTTP and
// HTTPS against a served copy of the demo: each call goes through the panel's component, refuses as
// the panel refuses, changes what the panel's page changes and leaves the panel's audit rows.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "accounts/account_messages.h"
#include "accounts/language_editions.h"
#include "api/api_key_store.h"
#include "api/panel_call.h"
#include "platform/code_page.h"
#include "tests/server/demo_server.h"
#include "tests/server/tls_test_support.h"
#include "tools/site_settings.h"

namespace velmora::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Exercises the calls that change files as well as rows: sites under www/Home and archives under
// the backups folder. A test sends a request with a key of some owner, then compares the answer
// with the files on disk, the database and the audit rows that Audited finds by the key's name.
// Agent 2 looks after anna (3), and SetUp adds agent 7 with no members, so the same call can be
// tried with and without reach. A second fixture issues its own certificate, serves TLS and
// repeats the main calls there.
class ApiSiteBackupTest : public DemoServer {
 protected:
  // The base set-up runs first, because the insert needs its database. The password is copied from
  // account 2, which is why agent2 can log in to the panel with agent 2's password in the refusal
  // test.
  void SetUp() override {
    DemoServer::SetUp();
    // A second agent (id 7) with no members: its key and its login reach none of agent1's members.
    OpenDb()->Execute(
        "insert into member (id, m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, m_webprice, "
        "m_AgentName, shuju, pifu) select 7, 'agent2', m_password, 2, getdate(), dateadd(d, 3650, getdate()), 0, 0, "
        "0, 1, 1, 1 from member where id=2");
  }

  // Audited rebuilds this name to find the rows a key left, so the two wordings have to stay the
  // same.
  std::string Key(int32_t owner) {
    return CreateApiKey(*OpenDb(), owner, "key of " + std::to_string(owner), "", "").secret;
  }

  httplib::Result Call(const std::string& key, const std::string& method, const std::string& path,
                       const std::string& body = "") {
    httplib::Client client = Client();
    httplib::Headers headers{{"Authorization", "Bearer " + key}};
    const std::string full = "/api/v1" + path;
    if (method == "GET") return client.Get(full, headers);
    if (method == "POST") return client.Post(full, headers, body, "application/json");
    if (method == "PUT") return client.Put(full, headers, body, "application/json");
    // Anything other than GET, POST and PUT goes out as DELETE here, PATCH included.
    return client.Delete(full, headers, body, "application/json");
  }

  int64_t Count(const std::string& sql, std::vector<Variant> params = {}) { return OpenDb()->Scalar(sql, params).ToLong(); }
  // The audit rows of an action left through the named key.
  int64_t Audited(const std::string& action, int32_t key_owner) {
    // Matches the beginning of al_via, since more text can follow the key's name, such as a
    // reason. The pattern for owner 1 would also match an owner 10, so the ids used in a test must
    // not begin with one another.
    return Count("select count(*) from audit_log where al_action=? and al_via like ?",
                 {Variant(action), Variant("api key key of " + std::to_string(key_owner) + "%")});
  }
  // A site's folder carries the account's name, so an edition has one of its own beside its
  // owner's: "anna" and "anna_Kor".
  fs::path Site(const std::string& name) const { return www() / "Home" / name; }
  fs::path Backups() const { return root() / "backups"; }
};

// The refusals run against an untouched demo, so the checks after the loop can compare with its
// starting state. The end of the test asks the panel's own page the same question, to show that
// API and page give the same message.
TEST_F(ApiSiteBackupTest, EachCallRefusesAsThePanelRefusesTheKeysOwner) {
  const std::string admin = Key(1), agent = Key(2), other_agent = Key(7), member = Key(3);
  struct Case {
    const char* who;
    // A reference to the strings made at the top of the test, which therefore have to outlive the
    // table.
    const std::string& key;
    const char* method;
    std::string path;
    std::string body;
    int status;
    const char* error;
  };
  // Read the rows in pairs: for account 3's editions the other agent gets 403, while its own agent
  // gets as far as the value checks and 422. Restoring is refused to the agent before the archive
  // "x" is looked for. The administrator's last three rows ask for a file that is no archive, for
  // an archive named after another member, and for a path leading out of the folder; all are 404.
  const Case cases[] = {
      {"other agent", other_agent, "POST", "/accounts/3/site", "{}", 403, kNoAccessMessage},
      {"other agent", other_agent, "PUT", "/accounts/3/templet", R"({"templet":"fresh"})", 403, kNoAccessMessage},
      {"other agent", other_agent, "GET", "/accounts/3/editions", "", 403, kNoAccessMessage},
      {"other agent", other_agent, "POST", "/accounts/3/editions", R"({"suffix":"_Kor"})", 403, kNoAccessMessage},
      {"other agent", other_agent, "DELETE", "/accounts/3/editions/_Eng", "", 403, kNoAccessMessage},
      {"other agent", other_agent, "POST", "/accounts/3/backups", "", 403, kNoAccessMessage},
      {"member", member, "POST", "/accounts/5/site", "{}", 403, kNoAccessMessage},
      {"agent", agent, "POST", "/backups", "", 403, kAdministratorOnlyMessage},
      {"agent", agent, "GET", "/backups", "", 403, kAdministratorOnlyMessage},
      {"member", member, "GET", "/backups/velmora-20270101-020000.tar.gz", "", 403, kAdministratorOnlyMessage},
      {"agent", agent, "POST", "/accounts/3/backups", "", 403, kAdministratorOnlyMessage},
      {"agent", agent, "GET", "/accounts/3/backups", "", 403, kAdministratorOnlyMessage},
      {"agent", agent, "POST", "/accounts/3/restore", R"({"archive":"x"})", 403, kAdministratorOnlyMessage},
      {"agent", agent, "PUT", "/accounts/3/templet", R"({"templet":"nothing"})", 422, kSettingsTempletMessage},
      {"agent", agent, "POST", "/accounts/3/editions", R"({"suffix":"_Xyz"})", 422, kEditionSuffixMessage},
      {"agent", agent, "POST", "/accounts/3/editions", R"({"suffix":"_Eng"})", 422, kEditionExistsMessage},
      {"agent", agent, "POST", "/accounts/4/editions", R"({"suffix":"_Kor"})", 422, kEditionOwnerMessage},
      {"member", member, "DELETE", "/accounts/3/editions/_Kor", "", 404, kNoEditionMessage},
      {"admin", admin, "GET", "/backups/velmora.conf", "", 404, nullptr},
      {"admin", admin, "GET", "/accounts/3/backups/member-bob-20270101-020000.tar.gz", "", 404, nullptr},
      {"admin", admin, "POST", "/accounts/3/restore", R"({"archive":"../velmora.conf"})", 404, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.method + " " + c.path + " " + c.body);
    auto res = Call(c.key, c.method, c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.error != nullptr) {
      EXPECT_EQ(json::parse(res->body)["error"], c.error);
    }
  }
  // Nothing of the refused calls changed a site, an edition or the backup folder.
  EXPECT_EQ(OpenDb()->Scalar("select w_templet from website where m_id=3").TextOrEmpty(), "blue");
  // An underscore in LIKE stands for any one character, so it is escaped to match literally; the
  // backslashes are doubled for C++. The single match is the demo's anna_Eng, so none of the
  // refused editions was made.
  EXPECT_EQ(Count("select count(*) from member where m_name like 'anna\\_%' escape '\\'"), 1);
  // The folder does not exist before the first backup, so even its presence would show that a
  // refused call had gone too far.
  EXPECT_FALSE(fs::exists(Backups()));

  // The panel's own page refuses the other agent's login with the same message.
  httplib::Client client = Client();
  auto login = client.Post("/Login.asp", "username=agent2&password=agent123", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  // The page needs a login session instead of a key, so the cookie from the login answer is passed
  // on.
  auto page = client.Get("/Admin_language.asp?id=3", {{"Cookie", SessionCookieOf(login)}});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 302) << page->body;
  // The page refuses by redirecting, with the message in the Location header in the panel's own
  // encoding. It has to be decoded from GB18030 before it can be compared with the API's text.
  EXPECT_EQ(RefusalMessage(page->get_header_value("Location"), CodePage::FromName("GB18030")), kNoAccessMessage);
}

// Generates twice, first over the existing folder and then with the folder cleared, and finally
// switches the template. The stray file and the damaged page tell the two kinds of generation
// apart.
TEST_F(ApiSiteBackupTest, TheSiteIsGeneratedAndGivenAnotherTemplateAsThePagesDo) {
  const std::string agent = Key(2);
  const fs::path index = Site("anna") / "index.asp";
  WriteAll(Site("anna") / "left-over.txt", "kept unless the folder is cleared");
  // Spoils the page so that a generation which skipped it would be noticed.
  WriteAll(index, "damaged");
  // Options may be sent as a JSON true or as the text "1"; one of each is used here.
  auto made = Call(agent, "POST", "/accounts/3/site", R"({"c":true,"js":"1"})");
  ASSERT_EQ(made->status, 200) << made->body;
  json out = json::parse(made->body);
  EXPECT_EQ(out["name"], "anna");
  // An option that was not sent is reported back as false, so the caller can see that the folder
  // was not cleared.
  EXPECT_EQ(out["options"]["cp"], false);
  EXPECT_NE(ReadAll(index), "damaged") << "the page is copied and filled again";
  // Without cp the generation writes over its own files and leaves others in the folder alone.
  EXPECT_TRUE(fs::exists(Site("anna") / "left-over.txt"));
  // Cleared and provisioned again: the member's own file goes.
  ASSERT_EQ(Call(agent, "POST", "/accounts/3/site", R"({"cp":true})")->status, 200);
  EXPECT_FALSE(fs::exists(Site("anna") / "left-over.txt"));
  EXPECT_TRUE(fs::is_regular_file(index));
  EXPECT_EQ(Audited("generate", 2), 2);
  // Of the two generations counted above just the second had cp set, and al_after records the
  // options, so exactly one row matches.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='generate' and al_target=3 and al_actor=2 and "
                  "al_after like '%cp=1%'"),
            1);

  auto switched = Call(agent, "PUT", "/accounts/3/templet", R"({"templet":"fresh"})");
  ASSERT_EQ(switched->status, 200) << switched->body;
  EXPECT_EQ(json::parse(switched->body)["message"], kSettingsTempletSwitchedMessage);
  EXPECT_EQ(OpenDb()->Scalar("select w_templet from website where m_id=3").TextOrEmpty(), "fresh");
  // The database naming the new template is not enough: a file of the site must now equal the
  // template's own copy.
  EXPECT_EQ(ReadAll(Site("anna") / "common" / "templet.js"), ReadAll(www() / "Templet" / "fresh" / "common" / "templet.js"));
}

// The member works on its own account here, so making and removing editions needs neither an agent
// nor the administrator.
TEST_F(ApiSiteBackupTest, LanguageEditionsAreMadeListedAndRemovedAsOnTheLanguagePage) {
  const std::string member = Key(3);
  auto listed = Call(member, "GET", "/accounts/3/editions");
  ASSERT_EQ(listed->status, 200) << listed->body;
  // The demo already has one edition, anna_Eng, so the counts below go from 1 to 2 and back to 1.
  ASSERT_EQ(json::parse(listed->body)["editions"].size(), 1u);
  EXPECT_EQ(json::parse(listed->body)["editions"][0]["m_name"], "anna_Eng");

  auto made = Call(member, "POST", "/accounts/3/editions", R"({"suffix":"_Kor"})");
  ASSERT_EQ(made->status, 200) << made->body;
  // The answer to the POST is the list after the change, with the new edition behind the existing
  // one.
  json editions = json::parse(made->body)["editions"];
  ASSERT_EQ(editions.size(), 2u);
  EXPECT_EQ(editions[1]["m_name"], "anna_Kor");
  EXPECT_TRUE(fs::is_regular_file(Site("anna_Kor") / "index.asp")) << "its site is generated at once";
  // An edition is an account with a website row of its own, joined here through the account's name
  // because its id is not known in advance.
  EXPECT_EQ(Count("select count(*) from website w join member m on m.id=w.m_id where m.m_name='anna_Kor'"), 1);

  auto removed = Call(member, "DELETE", "/accounts/3/editions/_Kor");
  ASSERT_EQ(removed->status, 200) << removed->body;
  EXPECT_EQ(json::parse(removed->body)["editions"].size(), 1u);
  // Removal must take the folder as well as the account, or the site's files would stay behind
  // without an owner.
  EXPECT_FALSE(fs::exists(Site("anna_Kor")));
  EXPECT_EQ(Count("select count(*) from member where m_name='anna_Kor'"), 0);
}

// Takes one archive through its life: written by the call itself, checked on disk, listed and
// downloaded, and then a second attempt while the lease is taken. The 201 comes when the archive
// is finished, so the file can be examined at once.
TEST_F(ApiSiteBackupTest, TheInstallationsBackupIsWrittenNowListedAndDownloaded) {
  const std::string admin = Key(1);
  auto started = Call(admin, "POST", "/backups");
  ASSERT_EQ(started->status, 201) << started->body;
  const std::string name = json::parse(started->body)["name"];
  EXPECT_EQ(name.rfind("velmora-", 0), 0u);
  const fs::path file = Backups() / name;
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask leaves the permission bits without the file type. 0600 lets the owner alone read and
  // write, which matters because the archive holds the whole installation.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(json::parse(started->body)["size"], fs::file_size(file));
  // Two decoys for the listing below: a hidden partial file that contains the real archive's name,
  // and a file that has nothing to do with backups.
  WriteAll(Backups() / ("." + name + ".abc.partial"), "an archive still being written");
  WriteAll(Backups() / "notes.txt", "not an archive");

  auto listed = Call(admin, "GET", "/backups");
  ASSERT_EQ(listed->status, 200) << listed->body;
  json archives = json::parse(listed->body)["archives"];
  ASSERT_EQ(archives.size(), 1u) << "only finished archives are listed";
  EXPECT_EQ(archives[0]["name"], name);
  EXPECT_EQ(archives[0]["kind"], "installation");
  EXPECT_EQ(archives[0]["size"], fs::file_size(file));

  auto download = Call(admin, "GET", "/backups/" + name);
  ASSERT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/gzip");
  // Compared byte for byte, so any change to the binary data on its way through the server would
  // show.
  EXPECT_EQ(download->body, ReadAll(file));
  // Making the archive leaves one row; listing and downloading it add none under this action.
  EXPECT_EQ(Audited("backup", 1), 1);
  // As the nightly backup's, its outcome is in the lease row the daily summary reads.
  EXPECT_EQ(OpenDb()->Scalar("select dl_outcome from daily_lease where dl_name='backup'").TextOrEmpty(), name);

  // While another backup holds the lease, nothing is written.
  OpenDb()->Execute("update daily_lease set dl_holder='web2', dl_until=dateadd(mi, 30, getdate()) where dl_name='backup'");
  // The update above gives the lease to another holder for the next 30 minutes, as if a second
  // server were busy with its backup. The call answers 409 instead of waiting, and the list still
  // has one archive.
  auto busy = Call(admin, "POST", "/backups");
  ASSERT_EQ(busy->status, 409) << busy->body;
  EXPECT_EQ(json::parse(Call(admin, "GET", "/backups")->body)["archives"].size(), 1u);
}

// Writes a member's backup, changes both a file and a row, and restores. Both kinds of change are
// needed, because a restore that brought back only the files or only the rows would pass half of
// the checks.
TEST_F(ApiSiteBackupTest, AMembersBackupIsWrittenListedDownloadedAndRestoredFrom) {
  const std::string admin = Key(1);
  const fs::path index = Site("anna") / "index.asp";
  // Read before the backup is made, so it is the content the archive should hold.
  const std::string original = ReadAll(index);
  auto made = Call(admin, "POST", "/accounts/3/backups");
  ASSERT_EQ(made->status, 201) << made->body;
  const std::string name = json::parse(made->body)["name"];
  EXPECT_EQ(name.rfind("member-anna-", 0), 0u);
  auto listed = Call(admin, "GET", "/accounts/3/backups");
  ASSERT_EQ(listed->status, 200);
  ASSERT_EQ(json::parse(listed->body)["archives"].size(), 1u);
  EXPECT_EQ(json::parse(listed->body)["archives"][0]["kind"], "member");
  // Account 5 is asked while an archive of account 3 exists, which shows that the list is limited
  // to the account in the path.
  EXPECT_EQ(json::parse(Call(admin, "GET", "/accounts/5/backups")->body)["archives"].size(), 0u) << "bob has none";
  auto download = Call(admin, "GET", "/accounts/3/backups/" + name);
  ASSERT_EQ(download->status, 200);
  EXPECT_EQ(download->body, ReadAll(Backups() / name));

  // The member changes; the restore puts its files and rows back as the backup has them.
  WriteAll(index, "changed");
  OpenDb()->Execute("update member set m_email='changed@example.cn' where id=3");
  // The agent's address serves as a control: it must be the same after the restore, which may
  // touch just the member's own data.
  const std::string email_before = OpenDb()->Scalar("select m_email from member where id=2").TextOrEmpty();
  // The body is built with the JSON library, so the name is quoted and escaped properly whatever
  // it contains.
  auto restored = Call(admin, "POST", "/accounts/3/restore", json{{"archive", name}}.dump());
  ASSERT_EQ(restored->status, 200) << restored->body;
  EXPECT_EQ(ReadAll(index), original);
  // Compared with the changed value, since the original address was not kept.
  EXPECT_NE(OpenDb()->Scalar("select m_email from member where id=3").TextOrEmpty(), "changed@example.cn");
  EXPECT_EQ(OpenDb()->Scalar("select m_email from member where id=2").TextOrEmpty(), email_before);
  EXPECT_EQ(Audited("backup", 1), 1);
  EXPECT_EQ(Audited("restore", 1), 2) << "one row per account: the member and its edition";
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// The same calls over HTTPS, as billing systems make them once the installation has its certificate:
// the key owner's powers decide, plain HTTP is refused.
class ApiSiteBackupOverHttps : public DemoServer {
 protected:
  // Sets up everything a TLS listener needs before the server starts: the host name, a certificate
  // for that name and its key. The certificate comes from the fixture's own authority, the same
  // one the client is later told to accept.
  void Configure(Installation& installation) override {
    installation.host_names = {"panel.example"};
    installation.tls_listen = "127.0.0.1:0";
    // The lifetime is given in seconds: 90 days of 86400 seconds each.
    TestPem own = ca_.Issue({"panel.example"}, 90 * 86400L);
    WriteAll(root() / "own.crt", own.chain);
    WriteAll(root() / "own.key", own.key);
    // Narrows the key file to reading and writing by its owner, since it was written with default
    // permissions.
    fs::permissions(root() / "own.key", fs::perms::owner_read | fs::perms::owner_write);
    installation.tls_certificate = root() / "own.crt";
    installation.tls_key = root() / "own.key";
    fs::create_directories(installation.data_dir / "certificates");
  }
  // The configured port is 0, so the real one is known only after binding. It is kept here for
  // Secure, and this has to happen before the server begins to serve.
  void BeforeServing(HttpServer& server) override { tls_port_ = server.BindTls({"127.0.0.1", 0}); }

  struct Answer {
    int status = 0;
    json body;
  };
  // Writes the request by hand, sends it over TLS and takes the raw answer apart. Connection:
  // close makes the server end the connection after one answer, so the response text is complete
  // when it is returned.
  Answer Secure(const std::string& key, const std::string& method, const std::string& path,
                const std::string& body = "") {
    std::string request = method + " /api/v1" + path + " HTTP/1.1\r\nHost: panel.example\r\nAuthorization: Bearer " +
                          key + "\r\nConnection: close\r\n";
    // A call without a body sends neither a type nor a length, as with the POST to /backups.
    if (!body.empty()) {
      request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    TlsResult r = TlsGet(tls_port_, {.sni = "panel.example", .ca_pem = ca_.pem()}, request + "\r\n" + body);
    // The result hands over the TLS session, which this helper does not reuse and has to free, or
    // each call would leak one.
    SSL_SESSION_free(r.session);
    EXPECT_TRUE(r.verified);
    Answer answer;
    // In "HTTP/1.1 200 OK" the status takes characters 9 to 11. An answer too short to hold it
    // leaves the status at 0, which matches no expected value.
    if (r.response.size() > 12) answer.status = std::atoi(r.response.substr(9, 3).c_str());
    const size_t head_end = r.response.find("\r\n\r\n");
    // The body starts after the blank line, 4 characters on from where the separator begins. Text
    // that is not JSON gives a discarded value instead of an exception, so the status can still be
    // checked.
    if (head_end != std::string::npos) answer.body = json::parse(r.response.substr(head_end + 4), nullptr, false);
    return answer;
  }
  std::string Key(int32_t owner) { return CreateApiKey(*OpenDb(), owner, "https key", "", "").secret; }

  // Kept for the whole fixture because it is used twice: it signs the server's certificate in
  // Configure and lets the client verify it in Secure.
  TestCa ca_;
  int tls_port_ = 0;
};

TEST_F(ApiSiteBackupOverHttps, TheKeysOwnerDecidesAndPlainHttpIsRefused) {
  // This fixture does not share the other one's SetUp, so the agent without members is added here
  // again.
  OpenDb()->Execute(
      "insert into member (id, m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, m_webprice, "
      "m_AgentName, shuju, pifu) select 7, 'agent2', m_password, 2, getdate(), dateadd(d, 3650, getdate()), 0, 0, "
      "0, 1, 1, 1 from member where id=2");
  const std::string admin = Key(1), agent = Key(2), other_agent = Key(7);
  struct Case {
    const char* who;
    const std::string& key;
    const char* method;
    const char* path;
    const char* body;
    int status;
  } cases[] = {
      {"other agent", other_agent, "POST", "/accounts/3/editions", R"({"suffix":"_Kor"})", 403},
      {"other agent", other_agent, "POST", "/accounts/3/site", "{}", 403},
      {"agent", agent, "POST", "/accounts/3/editions", R"({"suffix":"_Kor"})", 200},
      {"agent", agent, "POST", "/accounts/3/site", R"({"c":true})", 200},
      {"agent", agent, "POST", "/backups", "", 403},
      {"admin", admin, "POST", "/backups", "", 201},
      {"admin", admin, "POST", "/accounts/3/backups", "", 201},
      {"admin", admin, "GET", "/backups", "", 200},
  };
  // The rows run in order and leave things behind: one edition of anna and two archives, which the
  // checks after the loop count.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.method + " " + c.path);
    Answer a = Secure(c.key, c.method, c.path, c.body);
    EXPECT_EQ(a.status, c.status) << a.body.dump();
  }
  // Two agents asked for this edition. One account shows that the refused request made nothing and
  // the permitted one was carried out once.
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from member where m_name='anna_Kor'").ToLong(), 1);
  Answer listed = Secure(admin, "GET", "/backups");
  ASSERT_TRUE(listed.body.is_object());
  EXPECT_EQ(listed.body["archives"].size(), 2u) << "the installation's and anna's";
  // Plain HTTP: refused, nothing done.
  auto plain = Client().Post("/api/v1/backups", {{"Authorization", "Bearer " + admin}}, "", "application/json");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 403);
  // Asks again over HTTPS: still two archives, so the plain request was stopped before a backup
  // was written.
  EXPECT_EQ(Secure(admin, "GET", "/backups").body["archives"].size(), 2u);
}

}  // namespace
}  // namespace velmora::testing
