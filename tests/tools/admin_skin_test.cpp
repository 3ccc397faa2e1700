/*
 * Checks how the velmora.admin_skin object turns the posted mr value into a skin number in the
 * pifu columns: skinsql changes the named member and the web_admin rows tied to it, skinaccess the
 * named member and every web_admin row. The fixture seeds both tables with 1, so a row that still
 * reads 1 was left alone. Store runs one call as administrator on a page of its own, and the two
 * readers then fetch the result from the database. The last test builds its own sessions instead,
 * to vary the role.
 */
#include <gtest/gtest.h>

#include "platform/database/connection.h"
#include "tests/tools/tools_fixture.h"

namespace velmora::testing {
namespace {

class AdminSkinTest : public ToolsTest {
 protected:
  AdminSkinTest() {
    Connection& db = inst_.db();
    // Rows 10 and 11 belong to anna and row 12 to bob, so row 12 tells the methods apart: after a
    // call for anna, skinsql leaves it at 1 and skinaccess changes it.
    db.Execute("insert into member(id, m_name, pifu) values (1, 'anna', 1), (2, 'bob', 1)");
    db.Execute("insert into web_admin(id, m_id, pifu) values (10, 1, 1), (11, 1, 1), (12, 2, 1)");
  }

  // Posts mr (omitted when null) and calls the method with the user name, as the administrator
  // working on that member (the changes of every row are the administrator's alone).
  void Store(const char* method, const char* mr, const std::string& user_name) {
    std::string form = mr ? std::string("mr=") + mr : "other=1";
    auto session = MemberSession(user_name);
    session->Set("UserCode", Variant(int16_t{6}));
    auto page = inst_.BeginPage("/admin/Admin_skin.asp", session, WithRequestToken(*session, form));
    auto skin = page->CreateObject("velmora.admin_skin");
    // A failed ASSERT returns from Store only; the calling test goes on to its row checks.
    ASSERT_FALSE(page->response().ended()) << page->response().Body();
    Args args{Variant(user_name)};
    skin->Invoke(method, args);
    EXPECT_FALSE(page->response().ended());
    page->End();
    EXPECT_EQ(page->response().Body(), "\r\n");
  }

  int MemberSkin(const std::string& name) {
    return inst_.db().Scalar("select pifu from member where m_name=?", {Variant(name)}).ToLong();
  }
  int AdminSkin(int id) {
    return inst_.db().Scalar("select pifu from web_admin where id=?", {Variant(id)}).ToLong();
  }
};

TEST_F(AdminSkinTest, SkinsqlMarksTheMemberAndItsAdministrationRows) {
  Store("skinsql", "2", "anna");
  EXPECT_EQ(MemberSkin("anna"), 2);
  EXPECT_EQ(AdminSkin(10), 2);
  EXPECT_EQ(AdminSkin(11), 2);
  EXPECT_EQ(MemberSkin("bob"), 1);
  EXPECT_EQ(AdminSkin(12), 1);
}

TEST_F(AdminSkinTest, SkinaccessMarksTheMemberAndEveryAdministrationRow) {
  Store("skinaccess", "3", "anna");
  EXPECT_EQ(MemberSkin("anna"), 3);
  EXPECT_EQ(AdminSkin(10), 3);
  EXPECT_EQ(AdminSkin(11), 3);
  EXPECT_EQ(AdminSkin(12), 3);
  EXPECT_EQ(MemberSkin("bob"), 1);
}

// 2.5 must not be rounded or cut to the valid 2. Since no call may change a row, all the calls can
// share one database without a reset.
TEST_F(AdminSkinTest, OtherSkinValuesChangeNothing) {
  const char* values[] = {"4", "0", "-1", "", "abc", "2.5", nullptr};
  for (const char* method : {"skinsql", "skinaccess"}) {
    for (const char* mr : values) {
      SCOPED_TRACE(std::string(method) + " mr=" + (mr ? mr : "(absent)"));
      Store(method, mr, "anna");
      EXPECT_EQ(MemberSkin("anna"), 1);
      for (int id : {10, 11, 12}) EXPECT_EQ(AdminSkin(id), 1) << id;
    }
  }
}

TEST_F(AdminSkinTest, SkinsqlForAnUnknownMemberChangesNothing) {
  Store("skinsql", "2", "nobody");
  EXPECT_EQ(MemberSkin("anna"), 1);
  for (int id : {10, 11, 12}) EXPECT_EQ(AdminSkin(id), 1) << id;
}

// Spliced into the SQL text, this name would make the condition true for all members, and both
// would read 2.
TEST_F(AdminSkinTest, UserNameIsBoundNotSpliced) {
  Store("skinaccess", "2", "x' or '1'='1");
  EXPECT_EQ(MemberSkin("anna"), 1);
  EXPECT_EQ(MemberSkin("bob"), 1);
  EXPECT_EQ(AdminSkin(12), 2);  // skinaccess marks every administration row whatever the name
}

// A member changes its own skin only; the administrator any member's and every row.
TEST_F(AdminSkinTest, OnlyTheRolesThatNeedItChangeSkins) {
  const struct {
    const char* name;
    const char* session_name;  // nullptr: not logged in
    int16_t level;
    const char* method;
    const char* target;
    bool done;
  } cases[] = {
      {"member, own skin", "anna", 1, "skinsql", "anna", true},
      {"member, another's skin", "anna", 1, "skinsql", "bob", false},
      {"member, every row", "anna", 1, "skinaccess", "anna", false},
      {"agent, a member's skin", "agent1", 2, "skinsql", "bob", false},
      {"administrator, a member's skin", "admin", 6, "skinsql", "bob", true},
      {"administrator, every row", "admin", 6, "skinaccess", "bob", true},
      {"not logged in", nullptr, 0, "skinsql", "anna", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from 1, or the 2 stored by an earlier case would pass for a change.
    inst_.db().Execute("update member set pifu=1");
    inst_.db().Execute("update web_admin set pifu=1");
    auto session = c.session_name ? MemberSession(c.session_name) : inst_.host().NewSession();
    if (c.session_name) session->Set("UserCode", Variant(c.level));
    // Refused cases carry the request token too, so a missing token cannot be what stops them.
    auto page = inst_.BeginPage("/admin/Admin_skin.asp", session, WithRequestToken(*session, "mr=2"));
    auto skin = page->CreateObject("velmora.admin_skin");
    Args args{Variant(c.target)};
    skin->Invoke(c.method, args);
    const std::string redirect = page->response().RedirectLocation();
    page->End();
    EXPECT_EQ(MemberSkin(c.target), c.done ? 2 : 1);
    // The condition groups as (done && (...)) ? 2 : 1. Row 12 is bob's, so anna's own skinsql
    // succeeds and still leaves it at 1.
    EXPECT_EQ(AdminSkin(12), c.done && (std::string(c.method) == "skinaccess" || std::string(c.target) == "bob") ? 2 : 1);
    if (c.done) {
      EXPECT_EQ(redirect, "");
    } else {
      EXPECT_EQ(redirect.rfind("error.asp?msg=", 0), 0u) << redirect;
    }
  }
}

}  // namespace
}  // namespace velmora::testing
