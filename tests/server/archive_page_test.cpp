// The administrator's page of deleted members' archives over real HTTP, on both databases: a member
// deleted by the sweep is listed, restored from the page with its folder and rows, and logs in again;
// nobody else may use the page.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

class ArchivePage : public BackendDemoServer {};

TEST_P(ArchivePage, ADeletedMemberIsListedRestoredFromThePageAndLogsIn) {
  WriteAll(www() / "Home" / "bob" / "index.htm", "<p>bob's site</p>");
  const std::string admin = LoginAs("admin", "admin123");
  // bob's term ended 40 days ago: the sweep locks him, then deletes him (with his archive).
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  for (const char* cz : {"close", "kill"}) {
    const std::string token = TokenIn(client.Get("/Admin_userclose.asp", {{"Cookie", admin}})->body);
    auto res = client.Post(std::string("/Admin_userclose.asp?cz=") + cz,
                           {{"Cookie", admin}, {"Referer", "http://127.0.0.1:" + std::to_string(port_) + "/Admin_userclose.asp"}},
                           "csrf_token=" + token + "&confirm=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302) << cz;
  }
  ASSERT_EQ(OpenDb()->Scalar("select count(*) from member where m_name='bob'").ToLong(), 0) << Log();
  ASSERT_FALSE(std::filesystem::exists(www() / "Home" / "bob"));

  std::string page = PanelPage(admin, "/Admin_archive.asp");
  ASSERT_NE(page.find("data-name=\"bob\""), std::string::npos) << page;
  auto [status, body] = PostForm(admin, "/Admin_archive.asp", "action=restore&name=bob");
  ASSERT_EQ(status, 200);
  EXPECT_NE(body.find("已恢复会员 bob"), std::string::npos) << body;
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from member where m_name='bob'").ToLong(), 1);
  EXPECT_EQ(ReadAll(www() / "Home" / "bob" / "index.htm"), "<p>bob's site</p>");
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from audit_log where al_action='restore' and al_actor=1").ToLong() >= 1,
            true);
  EXPECT_NE(PanelPage(admin, "/Admin_archive.asp").find("已恢复"), std::string::npos);
  EXPECT_FALSE(LoginAs("bob", "bob123").empty()) << "the restored member logs in";

  // A second restore of the same name finds no archive left to restore.
  auto [again_status, again] = PostForm(admin, "/Admin_archive.asp", "action=restore&name=bob");
  EXPECT_EQ(again.find("已恢复会员 bob"), std::string::npos) << again;
}

TEST_P(ArchivePage, OnlyTheAdministratorUsesIt) {
  for (auto [name, password] : {std::pair{"agent1", "agent123"}, std::pair{"anna", "anna123"}}) {
    SCOPED_TRACE(name);
    const std::string page = PanelPage(LoginAs(name, password), "/Admin_archive.asp");
    EXPECT_NE(page.find("您的账号无权使用本页。"), std::string::npos) << page;
    EXPECT_EQ(page.find("id=\"archives\""), std::string::npos);
  }
}

TEST_P(ArchivePage, AMembersBackupIsMadeFromThePageListedAndDownloaded) {
  const std::string admin = LoginAs("admin", "admin123");
  // Without the page's token nothing is written.
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  auto forged = client.Post("/Admin_archive.asp", {{"Cookie", admin}}, "action=backup&name=anna",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(forged);
  const std::filesystem::path backups = dir_ / "inst" / "backups";
  EXPECT_FALSE(std::filesystem::exists(backups) && !std::filesystem::is_empty(backups));

  auto [status, body] = PostForm(admin, "/Admin_archive.asp", "action=backup&name=anna");
  ASSERT_EQ(status, 200);
  EXPECT_NE(body.find("已备份会员 anna"), std::string::npos) << body;
  ASSERT_TRUE(std::filesystem::is_directory(backups));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(backups)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.rfind("member-anna-", 0), 0u);
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from audit_log where al_action='backup' and al_actor=1 and al_target=3")
                .ToLong(),
            1);
  // A name that is no member's refuses with the message of the member backup.
  auto [refused_status, refused] = PostForm(admin, "/Admin_archive.asp", "action=backup&name=nobody");
  EXPECT_EQ(refused_status, 200);
  EXPECT_NE(refused.find("没有这个会员。"), std::string::npos) << refused;

  const std::string page = PanelPage(admin, "/Admin_archive.asp");
  ASSERT_NE(page.find(">" + name + "</a>"), std::string::npos) << page;
  const size_t href = page.find("href=\"Admin_archive.asp?download=");
  ASSERT_NE(href, std::string::npos) << page;
  const std::string link = page.substr(href + 6, page.find('"', href + 6) - href - 6);
  auto download = client.Get("/" + link, {{"Cookie", admin}});
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/gzip");
  EXPECT_EQ(download->body, ReadAll(files[0]));
  // Only the folder's members' backups are sent.
  EXPECT_NE(PanelPage(admin, "/Admin_archive.asp?download=..%2Fvelmora.conf").find("没有这个账号的存档。"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchivePage, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
