// The site content page (Admin_content.asp) on both databases over real HTTP: jobs, single content
// pages and downloads stored, moved and hidden with their classes; a deleted member's downloads
// leave the mobile pages' download folder with it and come back with its restore.
#include <string>

#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

// Fills member bob's site through the multipart add form, checks the stored rows in the database,
// then deletes and restores bob and follows his uploaded file through it. Add and Status go to the
// running server over HTTP, while the database handle reads the same data directly. The steps
// build on each other: the rows stored first are the ones moved, hidden and counted, and the file
// name read before the deletion serves the checks after it.
constexpr char kBoundary[] = "----velmoraBackendBoundary";
// The bytes above 0x7F let the last comparison notice a change of text encoding between upload and
// restore.
const std::string kPdf =
    "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";

class ContentOnBackends : public BackendDemoServer {
 protected:
  // Posts the add form of a kind (a download with its file) with the page's own token; the body.
  std::string Add(const std::string& cookie, const std::string& kind, const std::string& title,
                  const std::string& file = "") {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    const std::string path = "/Admin_content.asp?kind=" + kind;
    auto form = client.Get(path, {{"Cookie", cookie}});
    // An empty result holds no done marker, so the caller's ASSERT fails and prints the server
    // log.
    if (!form) return "";
    auto field = [](const std::string& name, const std::string& value) {
      return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
             "\"\r\n\r\n" + value + "\r\n";
    };
    // The title is encoded to GB2312 before it is sent and the answer decoded from it before it is
    // returned; the text value is plain ASCII and needs no conversion.
    std::string body = field("csrf_token", TokenIn(form->body)) + field("action", "add") +
                       field("title", CodePage::FromName("GB2312").Encode(title)) + field("text", "text");
    // Without file bytes the part is left out altogether, as for jobs and pages.
    if (!file.empty()) {
      body += std::string("--") + kBoundary +
              "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"list.pdf\"\r\n"
              "Content-Type: application/pdf\r\n\r\n" +
              file + "\r\n";
    }
    // The two trailing dashes mark the end of the multipart body.
    body += std::string("--") + kBoundary + "--\r\n";
    auto res = client.Post(path, {{"Cookie", cookie}}, body,
                           (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
    return res ? CodePage::FromName("GB2312").Decode(res->body) : "";
  }
  // Zero stands for no answer at all, so a dropped connection matches neither the 200 nor the 404
  // expected below.
  int Status(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Get(path);
    return res ? res->status : 0;
  }
};

TEST_P(ContentOnBackends, KindsAreStoredAndADeletedMembersDownloadsGoAndComeBack) {
  const std::string bob = LoginAs("bob", "bob123");
  ASSERT_NE(Add(bob, "job", "店员").find("id=\"done\""), std::string::npos) << Log();
  ASSERT_NE(Add(bob, "page", "关于书店").find("id=\"done\""), std::string::npos) << Log();
  ASSERT_NE(Add(bob, "page", "营业时间").find("id=\"done\""), std::string::npos) << Log();
  ASSERT_NE(Add(bob, "download", "书目", kPdf).find("id=\"done\""), std::string::npos) << Log();
  auto db = OpenDb();
  EXPECT_EQ(db->Scalar("select count(*) from wap_classes where userid=5 and content_kind='job'").ToLong(), 1);
  EXPECT_EQ(db->Scalar("select count(*) from wap_classes where userid=5 and content_kind='page'").ToLong(),
            2);
  const std::string page =
      db->Scalar("select min(id) from wap_contents where userid=5 and title='关于书店'").TextOrEmpty();
  auto [moved, moved_body] = PostForm(bob, "/Admin_content.asp?kind=page", "action=down&id=" + page);
  EXPECT_NE(moved_body.find("id=\"done\""), std::string::npos) << moved_body;
  auto [hidden, hidden_body] = PostForm(bob, "/Admin_content.asp?kind=page", "action=hide&id=" + page);
  EXPECT_NE(hidden_body.find("id=\"done\""), std::string::npos) << hidden_body;
  // The flag sits on the class row, reached from the content row through cid.
  EXPECT_EQ(
      db->Scalar("select k.hidden from wap_classes k join wap_contents c on c.cid=k.id where c.id=" + page)
          .ToLong(),
      1);
  // Four adds, one move and one hide make six entries.
  EXPECT_EQ(db->Scalar("select count(*) from audit_log where al_action='content' and al_target=5").ToLong(),
            6);
  const std::string name = db->Scalar("select filename from wap_download where userid=5").TextOrEmpty();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(Status("/downloadfile/" + name), 200);

  // bob's term ended long ago: the sweep locks him, then deletes him with his archive.
  const std::string admin = LoginAs("admin", "admin123");
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  for (const char* cz : {"close", "kill"}) {
    // The token is read from the page again for each of the two posts.
    const std::string token = TokenIn(client.Get("/Admin_userclose.asp", {{"Cookie", admin}})->body);
    auto res =
        client.Post(std::string("/Admin_userclose.asp?cz=") + cz,
                    {{"Cookie", admin},
                     {"Referer", "http://127.0.0.1:" + std::to_string(port_) + "/Admin_userclose.asp"}},
                    "csrf_token=" + token + "&confirm=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
  }
  ASSERT_EQ(db->Scalar("select count(*) from member where m_name='bob'").ToLong(), 0) << Log();
  EXPECT_EQ(Status("/downloadfile/" + name), 404);

  auto [status, body] = PostForm(admin, "/Admin_archive.asp", "action=restore&name=bob");
  ASSERT_EQ(status, 200);
  ASSERT_NE(body.find("已恢复会员 bob"), std::string::npos) << body;
  EXPECT_EQ(Status("/downloadfile/" + name), 200);
  // A 200 alone would not show that the content came back unchanged, so the file on disk is
  // compared byte for byte.
  EXPECT_EQ(ReadAll(www() / "downloadfile" / name), kPdf);
}

INSTANTIATE_TEST_SUITE_P(Backends, ContentOnBackends, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
