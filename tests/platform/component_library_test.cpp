// Creates components of both shared libraries by ProgID, as the web host does, through the
// in-process host with a real database and web root.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/support/test_installation.h"

namespace velmora {
namespace {

using testing::TestInstallation;

TEST(ComponentLibraries, VelmoraComponentByProgIdRunsAPage) {
  TestInstallation inst;
  auto session = inst.host().NewSession();
  auto page = inst.BeginPage("/Admin_backupdata.asp", session);
  // The ProgID is matched without regard to case: this spelling and the "velmora.Admin_backupdata"
  // used further down both create a component.
  auto component = page->CreateObject("VELMORA.admin_BACKUPDATA");
  Args none;
  component->Invoke("BackupData", none);
  page->End();
  EXPECT_EQ(page->response().ContentType(), "text/html; charset=gb2312");
  EXPECT_NE(page->response().Body().find("<font color=red>"), std::string::npos) << page->response().Body();
  // The body has to end with a line break. Taking size() - 2 needs at least two bytes, which a
  // body holding the tag above has.
  EXPECT_EQ(page->response().Body().substr(page->response().Body().size() - 2), "\r\n");
}

TEST(ComponentLibraries, WapComponentByProgId) {
  TestInstallation inst;
  // Written before BeginPage, so the constant is in place for the page's whole run.
  inst.WriteFile("inc/fso.asp", "<%\r\nConst Const_ScriptFileSystem=\"Scripting.FileSystemObject\"\r\n%>\r\n");
  auto page = inst.BeginPage("/admin/class.asp", inst.host().NewSession());
  auto component = page->CreateObject("wap.adminmanage");
  Args none;
  // There is no expectation here: the test passes when creating the component, calling it and
  // ending the page all finish without throwing.
  component->Invoke("adminmanager", none);
  page->End();
}

TEST(ComponentLibraries, UnknownNamesAreReported) {
  TestInstallation inst;
  auto page = inst.BeginPage("/x.asp", inst.host().NewSession());
  // Three ways for a name to fail: a known library without that class, an unknown library, and a
  // name with no dot and so no class part.
  for (const char* prog_id : {"velmora.NoSuchClass", "nolibrary.chklogin", "wap"}) {
    SCOPED_TRACE(prog_id);
    try {
      page->CreateObject(prog_id);
      // Records the failure without throwing, so the remaining names are still tried.
      ADD_FAILURE() << "created";
    } catch (const Error& e) {
      EXPECT_NE(e.description().find(prog_id), std::string::npos) << e.description();
    }
  }
  // The same page must still be usable after three refused creations. An unknown method is an
  // error of its own, raised by Invoke and not by CreateObject.
  auto component = page->CreateObject("velmora.Admin_backupdata");
  Args none;
  EXPECT_THROW(component->Invoke("NoSuchMethod", none), Error);
  page->End();
}

}  // namespace
}  // namespace velmora
