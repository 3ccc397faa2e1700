// Admin_create: provisioning by the member's common set, and the eight-placeholder fill.
#include <gtest/gtest.h>

#include <filesystem>

#include "generator/admin_create.h"
#include "platform/database/recordset.h"
#include "tests/generator/generator_fixture.h"

namespace velmora::generator::testing {
namespace {

class AdminCreateTest : public GeneratorTest {
 protected:
  // Runs comnonfolder for member `member_id` on "/Admin_create.asp?<query>".
  void Provision(std::string_view query, int member_id, std::string_view name, std::string_view templet) {
    // The query carries the switches "cp" and "f", which decide how much is deleted and copied.
    auto page = inst_.PostPage("/Admin_create.asp?" + std::string(query), session_);
    std::shared_ptr<Dispatch> maker = page->CreateObject("velmora.Admin_create");
    std::shared_ptr<Dispatch> fso = page->CreateObject("Scripting.FileSystemObject");
    auto member = std::make_shared<Recordset>();
    // The component takes the member as an open recordset, not as an id, so the row must exist and
    // be opened before the call.
    member->Open("select * from member where id=?", inst_.db(), CursorType::kKeyset, LockType::kReadOnly,
                 {Variant(int32_t{member_id})});
    Args args{Variant(fso), Variant(name), Variant(templet), Variant(std::shared_ptr<Dispatch>(member))};
    maker->Invoke("comnonfolder", args);
    // Read before End(), which may add a closing line break to the body.
    EXPECT_EQ(page->response().Body(), "");
    page->End();
  }
};

// The value 2 selects the second set, as a number or as text. Other numbers, null, empty and text
// that is no number fall back to the first set instead of throwing.
TEST_F(AdminCreateTest, CommonSetFollowsShuju) {
  struct Case {
    Variant shuju;
    std::string_view set;
  } cases[] = {
      {Variant(int32_t{1}), "Templet_common"},  {Variant(int32_t{2}), "Templet_common2"},
      {Variant("2"), "Templet_common2"},        {Variant(int32_t{0}), "Templet_common"},
      {Variant(int32_t{3}), "Templet_common"},  {Variant::Null(), "Templet_common"},
      {Variant(), "Templet_common"},            {Variant("x"), "Templet_common"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shuju.TextOrEmpty());
    EXPECT_EQ(Admin_create::CommonSetFor(c.shuju), c.set);
  }
}

// The title placeholder is still in the copied page, so provisioning copies without filling. The
// extra folder stays out because it belongs to the full copy, which needs the switches.
TEST_F(AdminCreateTest, NewMemberGetsTheSecondSetWithEditor) {
  AddMember(10, "carl", 2);
  Provision("", 10, "carl", "blue");
  EXPECT_EQ(Text("home/carl/admin/index.asp"), "admin of Templet_common2");
  EXPECT_EQ(Text("home/carl/editor/editor.htm"), "editor of Templet_common2");
  EXPECT_EQ(Text("home/carl/default.asp"), "<title>⑨title⑨</title> Templet_common2");
  EXPECT_TRUE(Exists("home/carl/common/init.js"));
  EXPECT_TRUE(Exists("home/carl/images/logo.gif"));
  EXPECT_TRUE(Exists("home/carl/index.htm"));
  EXPECT_FALSE(Exists("home/carl/extra"));
}

// The admin folder is judged as a whole: since it exists, the missing folder.asp is not added,
// while editor and images still are. The full run at the end does replace the member's own admin
// page.
TEST_F(AdminCreateTest, ExistingAdminIsLeftAsItIs) {
  AddMember(10, "carl", 1);
  inst_.WriteFile("home/carl/admin/index.asp", "member's admin");
  Provision("", 10, "carl", "blue");
  EXPECT_EQ(Text("home/carl/admin/index.asp"), "member's admin");
  EXPECT_FALSE(Exists("home/carl/admin/folder.asp"));
  EXPECT_EQ(Text("home/carl/editor/editor.htm"), "editor of Templet_common");
  EXPECT_TRUE(Exists("home/carl/images/logo.gif"));

  // Complete now: a second call copies nothing.
  std::filesystem::remove(inst_.web_root() / "home/carl/index.htm");
  Provision("", 10, "carl", "blue");
  EXPECT_FALSE(Exists("home/carl/index.htm"));

  // "cp" and "f": root files and images go, then the whole template and common set.
  inst_.WriteFile("home/carl/mine.htm", "own");
  Provision("cp=1&f=1", 10, "carl", "blue");
  EXPECT_FALSE(Exists("home/carl/mine.htm"));
  EXPECT_TRUE(Exists("home/carl/extra/only_full.htm"));
  EXPECT_EQ(Text("home/carl/admin/index.asp"), "admin of Templet_common");
}

// The switches are on because they delete files, which is where a wrong folder would do the most
// damage. No home folder may appear, so the names have to be checked before any file work. The
// escaped entry is a single backslash.
TEST_F(AdminCreateTest, NamesThatLeaveTheirFolderAreRefused) {
  AddMember(10, "carl", 1);
  const std::pair<std::string, std::string> cases[] = {
      {"..", "blue"}, {"", "blue"}, {"a/b", "blue"}, {"carl", ".."}, {"carl", "\\"}, {"carl", ""}};
  for (const auto& [name, templet] : cases) {
    SCOPED_TRACE(name + " | " + templet);
    EXPECT_THROW(Provision("cp=1&f=1", 10, name, templet), Error);
    EXPECT_FALSE(Exists("home"));
  }
}

// The replacements run one after another over the whole text. The title puts in "T ⑨keywords⑨",
// and the later keywords step turns it into "T 关键字". The content mark is not one of the eight and
// stays, and writing adds one line break at the end.
TEST_F(AdminCreateTest, ReplaceAllSymbolFillsEightPlaceholders) {
  inst_.WriteFile("home/carl/index.htm",
                  "⑨logo⑨|⑨company⑨|⑨banner⑨|⑨title⑨|⑨footnote⑨|⑨description⑨|⑨keywords⑨|⑨ICP⑨|⑨content⑨");
  auto page = inst_.PostPage("/Admin_create.asp", session_);
  std::shared_ptr<Dispatch> maker = page->CreateObject("velmora.Admin_create");
  std::shared_ptr<Dispatch> fso = page->CreateObject("Scripting.FileSystemObject");
  std::string file = WebRoot() + "/home/carl/index.htm";
  // The title value holds a later placeholder: it is filled as well, in the order of replacement.
  Args args{Variant(file), Variant(fso),  Variant("L"),    Variant("C"),    Variant("B"),
            Variant("T ⑨keywords⑨"), Variant("F"), Variant("描述"), Variant("关键字"), Variant("I")};
  maker->Invoke("ReplaceAllSymbol", args);
  // A file that does not exist is skipped without an error and is not created.
  Args missing{Variant(WebRoot() + "/home/carl/none.htm"), Variant(fso), "", "", "", "", "", "", "", ""};
  maker->Invoke("ReplaceAllSymbol", missing);
  page->End();
  EXPECT_EQ(Text("home/carl/index.htm"), "L|C|B|T 关键字|F|描述|关键字|I|⑨content⑨\r\n");
  EXPECT_FALSE(Exists("home/carl/none.htm"));
}

}  // namespace
}  // namespace velmora::generator::testing
