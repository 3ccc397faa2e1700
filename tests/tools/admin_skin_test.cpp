#include <gtest/gtest.h>

#include "platform/database/connection.h"
#include "tests/tools/tools_fixture.h"

namespace velmora::testing {
namespace {

class AdminSkinTest : public ToolsTest {
 protected:
  AdminSkinTest() {
    Connection& db = inst_.db();
    db.Execute("insert into member(id, m_name, pifu) values (1, 'anna', 1), (2, 'bob', 1)");
    db.Execute("insert into web_admin(id, m_id, pifu) values (10, 1, 1), (11, 1, 1), (12, 2, 1)");
  }

  // Posts mr (omitted when null) and calls the method with the user name.
  void Store(const char* method, const char* mr, const std::string& user_name) {
    std::string form = mr ? std::string("mr=") + mr : "other=1";
    auto session = MemberSession(user_name);
    auto page = inst_.BeginPage("/admin/Admin_skin.asp", session, WithRequestToken(*session, form));
    auto skin = page->CreateObject("velmora.admin_skin");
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

TEST_F(AdminSkinTest, UserNameIsBoundNotSpliced) {
  Store("skinaccess", "2", "x' or '1'='1");
  EXPECT_EQ(MemberSkin("anna"), 1);
  EXPECT_EQ(MemberSkin("bob"), 1);
  EXPECT_EQ(AdminSkin(12), 2);  // skinaccess marks every administration row whatever the name
}

}  // namespace
}  // namespace velmora::testing
