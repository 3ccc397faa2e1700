/*
 * Checks that the rss method of velmora.createrss saves a text as home/<user>/mytv/playlist.xml,
 * in UTF-8 behind a byte order mark, and then redirects. Save runs one successful call and returns
 * the redirect, while the tests compare the raw bytes of the file. The failure tests call the
 * method directly, because there Invoke has to throw and leave neither a redirect nor a file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "tests/tools/tools_fixture.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
const std::string kBom = "\xEF\xBB\xBF";

class CreaterssTest : public ToolsTest {
 protected:
  // Only anna gets a mytv folder; the missing folder test relies on bob and carol having none.
  CreaterssTest() { fs::create_directories(inst_.web_root() / "home/anna/mytv"); }

  // Calls rss on a page of the mytv section; returns the redirect.
  std::string Save(const std::string& user_name, const std::string& text) {
    auto session = MemberSession(user_name);
    auto page = inst_.BeginPage("/admin/mytv/Admin_mytv3.asp", session, WithRequestToken(*session));
    auto rss = page->CreateObject("velmora.createrss");
    Args args{Variant(user_name), Variant(text)};
    rss->Invoke("rss", args);
    EXPECT_TRUE(page->response().ended());
    std::string redirect = page->response().RedirectLocation();
    page->End();
    return redirect;
  }
};

TEST_F(CreaterssTest, WritesUtf8WithByteOrderMarkAndRedirects) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<playlist><track><title>我的电视·第一集</title>"
      "<location>/home/anna/mytv/1.flv</location></track></playlist>";
  EXPECT_EQ(Save("anna", xml), "../Admin_mytv4.asp");
  EXPECT_EQ(inst_.ReadBytes("home/anna/mytv/playlist.xml"), kBom + xml);
}

// The first text is the longer one, so a save that overwrote without truncating would leave its
// tail in the file.
TEST_F(CreaterssTest, SecondSaveReplacesTheFirst) {
  Save("anna", "<playlist>a much longer first playlist text than the second</playlist>");
  Save("anna", "<playlist>二</playlist>");
  EXPECT_EQ(inst_.ReadBytes("home/anna/mytv/playlist.xml"), kBom + "<playlist>二</playlist>");
}

TEST_F(CreaterssTest, EmptyTextLeavesOnlyTheMark) {
  Save("anna", "");
  EXPECT_EQ(inst_.ReadBytes("home/anna/mytv/playlist.xml"), kBom);
}

TEST_F(CreaterssTest, MissingFolderFailsBeforeTheRedirect) {
  // bob has a home folder without mytv, carol has no home folder at all.
  for (const char* user : {"bob", "carol"}) {
    SCOPED_TRACE(user);
    if (std::string(user) == "bob") fs::create_directories(inst_.web_root() / "home/bob");  // no mytv
    auto session = MemberSession(user);
    auto page = inst_.BeginPage("/admin/mytv/Admin_mytv3.asp", session, WithRequestToken(*session));
    auto rss = page->CreateObject("velmora.createrss");
    Args args{Variant(user), Variant("<playlist/>")};
    EXPECT_THROW(rss->Invoke("rss", args), Error);
    EXPECT_EQ(page->response().RedirectLocation(), "");
    page->End();
    EXPECT_FALSE(fs::exists(inst_.web_root() / "home" / user / "mytv/playlist.xml"));
  }
}

TEST_F(CreaterssTest, RefusesNamesThatAreNotOneFolder) {
  // With these folders in place, names such as "." (home/mytv) and ".." (mytv) would lead to an
  // existing folder, so the error must come from the name and not from a missing path.
  fs::create_directories(inst_.web_root() / "mytv");
  fs::create_directories(inst_.web_root() / "home/mytv");
  const char* names[] = {"", ".", "..", "../anna", "anna/..", "a\\..\\..", "anna/mytv/.."};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The session stays anna's; only the name passed as argument varies.
    auto session = MemberSession("anna");
    auto page = inst_.BeginPage("/admin/mytv/Admin_mytv3.asp", session, WithRequestToken(*session));
    auto rss = page->CreateObject("velmora.createrss");
    Args args{Variant(name), Variant("<playlist/>")};
    EXPECT_THROW(rss->Invoke("rss", args), Error);
    EXPECT_EQ(page->response().RedirectLocation(), "");
    page->End();
  }
  EXPECT_FALSE(fs::exists(inst_.web_root() / "mytv/playlist.xml"));
  EXPECT_FALSE(fs::exists(inst_.web_root() / "home/mytv/playlist.xml"));
  EXPECT_FALSE(fs::exists(inst_.web_root() / "home/anna/mytv/playlist.xml"));
}

}  // namespace
}  // namespace velmora::testing
