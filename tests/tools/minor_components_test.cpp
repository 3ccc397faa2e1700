// Admin_Editor's include guard, Admin_backupdata's message and the diagnostic test component.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "tests/tools/tools_fixture.h"
#include "tools/admin_editor.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

using EditorTest = ToolsTest;

TEST_F(EditorTest, RefusesIncludeFileInAnyLetterCase) {
  const struct {
    const char* form;
    bool refused;
  } cases[] = {
      {"content=%3C%21--%23INCLUDE+FILE%3D%22..%2Fconn.asp%22--%3E", true},
      {"content=%3Cp%3Eit%27s%3C%2Fp%3E%3C%21--%23include+file%3D%22x.asp%22--%3E", true},
      {"content=%23Include+File", true},
      {"content=%3C%21--%23include+virtual%3D%22%2Fconn.asp%22--%3E", false},
      {"content=%23include++file", false},
      {"content=%23includefile", false},
      {"content=%3Cp%3Eplain+page%3C%2Fp%3E", false},
      {"title=only", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    auto page = inst_.BeginPage("/admin/Admin_Editor.asp", MemberSession("anna"), c.form);
    page->CreateObject("velmora.Admin_Editor");
    EXPECT_EQ(page->response().ended(), c.refused);
    EXPECT_EQ(page->response().RedirectLocation(),
              c.refused ? ErrorRedirect(*page, kEditorIncludeMessage) : "");
    page->End();
  }
}

using BackupTest = ToolsTest;

TEST_F(BackupTest, WritesTheSuccessMessage) {
  auto page = inst_.BeginPage("/admin/Admin_backupdata.asp", MemberSession("admin"));
  auto backup = page->CreateObject("velmora.Admin_backupdata");
  Args none;
  backup->Invoke("backupdata", none);
  EXPECT_EQ(page->response().Body(), "<font color=red>备份成功!</font>");
  page->End();
  EXPECT_EQ(page->response().Body(), "<font color=red>备份成功!</font>\r\n");
}

using TestComponentTest = ToolsTest;

TEST_F(TestComponentTest, DeletesItsFileAndWritesTheMarkerWithoutTheDatabase) {
  inst_.WriteFile("admin/home/aaa/1.txt", "x");
  fs::remove(inst_.web_root() / "conn.asp");  // no page start: the database is never opened
  auto page = inst_.BeginPage("/admin/test.asp", inst_.host().NewSession());
  page->CreateObject("velmora.test");
  EXPECT_EQ(page->response().Body(), "why");
  EXPECT_FALSE(fs::exists(inst_.web_root() / "admin/home/aaa/1.txt"));
  page->End();
  EXPECT_EQ(page->response().Body(), "why");
}

TEST_F(TestComponentTest, MissingFileStopsBeforeTheMarker) {
  auto page = inst_.BeginPage("/admin/test.asp", inst_.host().NewSession());
  try {
    page->CreateObject("velmora.test");
    FAIL() << "a missing file must fail the page start";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
  EXPECT_EQ(page->response().Body(), "");
  page->End();
}

}  // namespace
}  // namespace velmora::testing
