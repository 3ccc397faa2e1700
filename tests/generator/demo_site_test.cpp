// The demo installation's template, common sets and seeded sites generate a complete site.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "generator/generator_classes.h"
#include "platform/component/class_table.h"
#include "platform/host/page.h"
#include "tests/support/test_installation.h"

namespace velmora::generator {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(VELMORA_SOURCE_DIR) / "demo";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a seed script: "--" comment lines dropped, statements ended by ";" at a line end.
void RunSeed(Connection& db, const fs::path& file) {
  std::stringstream lines(ReadAll(file));
  std::string line, statement;
  while (std::getline(lines, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    if (!line.empty() && line.back() == ';') {
      db.Execute(statement);
      statement.clear();
    }
  }
}

class DemoSiteTest : public ::testing::Test {
 protected:
  DemoSiteTest() {
    inst_.registry().AddLibrary("velmora", [](ClassTable* table) { RegisterGeneratorClasses(*table); });
    for (const char* folder : {"Templet", "Templet_common", "Templet_common2"}) {
      fs::copy(kDemo / "www" / folder, inst_.web_root() / folder, fs::copy_options::recursive);
    }
    // The site includes of an open and of a locked site (in the members' folder, found whatever its case).
    fs::copy(kDemo / "www" / "Home", inst_.web_root() / "home", fs::copy_options::recursive);
    const char* members[] = {"admin", "agent1", "anna", "anna_Eng", "bob", "carl"};
    for (int id = 1; id <= 6; ++id) {
      inst_.db().Execute("insert into member (id, m_name) values (?, ?)", {Variant(int32_t{id}), Variant(members[id - 1])});
    }
    RunSeed(inst_.db(), kDemo / "base" / "01_templates.sql");
    RunSeed(inst_.db(), kDemo / "seed" / "02_sites.sql");
  }

  std::string Generate(int id, std::string_view name, std::string_view query) {
    auto session = inst_.host().NewSession();
    session->Set("UserID", Variant(static_cast<int16_t>(id)));
    session->Set("UserName", Variant(name));
    auto page = inst_.PostPage("/CreateWebSite.asp?" + std::string(query), session);
    std::shared_ptr<Dispatch> site = page->CreateObject("velmora.CreateWebSite");
    Args args{Variant(inst_.db_server()), Variant(inst_.db_name()), Variant(inst_.db_login()),
              Variant(inst_.db_login_password()), Variant("Scripting.FileSystemObject")};
    site->Invoke("createWebSite", args);
    std::string body = page->response().Body();
    page->End();
    return body;
  }

  velmora::testing::TestInstallation inst_;
};

TEST_F(DemoSiteTest, DemoDataIsInTheCodePage) {
  // Installation data is GB2312: the placeholder is the two bytes A2 E1, never UTF-8.
  std::string index = ReadAll(kDemo / "www/Templet/blue/index.asp");
  EXPECT_NE(index.find("\xA2\xE1title\xA2\xE1"), std::string::npos);
  EXPECT_EQ(index.find("\xE2\x91\xA8"), std::string::npos);
  EXPECT_NE(ReadAll(kDemo / "www/Templet_common/common/init.js").find("//\xB4\xA6\xC0\xED"), std::string::npos);
  EXPECT_EQ(ReadAll(kDemo / "www/Templet/pic/counter/c1/0.gif").substr(0, 6), "GIF89a");
}

TEST_F(DemoSiteTest, SeededMembersGetCompleteSites) {
  std::string body = Generate(3, "anna", "c=1&js=1");
  EXPECT_NE(body.find("/Templet/pic/counter/c1<br>"), std::string::npos);

  std::string index = inst_.ReadFile("home/anna/index.asp");
  EXPECT_NE(index.find("<title>安娜花店</title>"), std::string::npos);
  EXPECT_NE(index.find("<a href='index.asp' title='安娜花店首页'><img src='images/logo.gif' border=0></a>"),
            std::string::npos);
  EXPECT_NE(index.find("content=\"⑨keywords⑨\""), std::string::npos);
  std::string about = inst_.ReadFile("home/anna/about.asp");
  EXPECT_NE(about.find("<h1>公司简介</h1>"), std::string::npos);
  EXPECT_NE(about.find("经营鲜花"), std::string::npos);
  EXPECT_TRUE(fs::exists(inst_.web_root() / "home/anna/plants.asp"));
  // Every column page of the demo has its text: no visitor sees the raw content placeholder.
  for (const char* page : {"about.asp", "product.asp", "flowers.asp", "plants.asp", "news.asp", "job.asp",
                           "guestbook.asp"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(inst_.ReadFile(std::string("home/anna/") + page).find("⑨content⑨"), std::string::npos);
  }
  // Every page of the site includes the site's conn.asp first, so that locking the member closes it;
  // an open member's conn.asp is the open include.
  for (const char* page : {"index.asp", "about.asp", "product.asp", "flowers.asp", "plants.asp", "news.asp",
                           "job.asp", "guestbook.asp", "free.asp"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(inst_.ReadFile(std::string("home/anna/") + page).rfind("<!--#include file=\"conn.asp\"-->", 0), 0u);
  }
  EXPECT_NE(inst_.ReadFile("home/anna/sitemap.asp").find("<!--#include file=\"conn.asp\"-->"), std::string::npos);
  EXPECT_EQ(inst_.ReadFile("home/anna/conn.asp"), ReadAll(kDemo / "www/Home/open.asp"));
  EXPECT_TRUE(fs::exists(inst_.web_root() / "home/anna/admin/count/9.gif"));
  EXPECT_TRUE(fs::exists(inst_.web_root() / "home/anna/sitemap.asp"));
  std::string init_js = inst_.ReadFile("home/anna/common/init.js");
  EXPECT_NE(init_js.find("SubMenu1_Href[1]='plants.asp';"), std::string::npos);
  EXPECT_NE(init_js.find(" lgEnglish=\"http://localhost:80/Home/anna_Eng\";"), std::string::npos);
  EXPECT_NE(init_js.find("function drawMenu()"), std::string::npos);
  EXPECT_NE(inst_.ReadFile("home/anna/admin/folder.asp").find("guestbook/guestbook.asp?mnid=7"), std::string::npos);
  EXPECT_NE(inst_.ReadFile("home/anna/const.asp").find("website_slogan=\"花开四季\""), std::string::npos);

  // The English edition and the other members generate as well; a call without flags after the
  // first one works on the common set's init.js with its marker.
  Generate(4, "anna_Eng", "c=1&js=1");
  EXPECT_NE(inst_.ReadFile("home/anna_Eng/common/init.js").find(" lgGB2312=\"http://localhost:80/Home/anna\";"),
            std::string::npos);
  for (auto [id, name] : {std::pair{5, "bob"}, std::pair{6, "carl"}}) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(Generate(id, name, ""));
    EXPECT_NO_THROW(Generate(id, name, "c=1&js=1"));
  }
}

// A generation writes the site's conn.asp from the member's lock: a locked member's site stays
// closed whatever the flags (a clearing included), an unlocked one gets the open include back.
TEST_F(DemoSiteTest, GenerationKeepsALockedSiteClosed) {
  const std::string closed = ReadAll(kDemo / "www/Home/close.asp");
  const std::string open = ReadAll(kDemo / "www/Home/open.asp");
  ASSERT_NE(closed, open);
  Generate(6, "carl", "c=1&js=1");
  EXPECT_EQ(inst_.ReadFile("home/carl/conn.asp"), open);
  inst_.db().Execute("update member set m_lock=1 where id=6");
  for (const char* flags : {"", "c=1&js=1", "c=1&js=1&cp=1", "c=1&js=1&cp=1&f=1"}) {
    SCOPED_TRACE(flags);
    Generate(6, "carl", flags);
    EXPECT_EQ(ReadAll(inst_.web_root() / "home/carl/conn.asp"), closed);
  }
  inst_.db().Execute("update member set m_lock=0 where id=6");
  Generate(6, "carl", "c=1&js=1&cp=1");
  EXPECT_EQ(inst_.ReadFile("home/carl/conn.asp"), open);
}

}  // namespace
}  // namespace velmora::generator
