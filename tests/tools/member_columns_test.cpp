// The column administration of a member's site: each action's effect on the menu and the folder, who
// may act on which site, and the refusals of bad input, each of which changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/account_messages.h"
#include "framework/request_guards.h"
#include "framework/state_change_guard.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "tests/tools/site_tools_fixture.h"
#include "tools/admin_editor.h"
#include "tools/member_columns.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Posts column-administration forms as different accounts and compares the answer, the menu table
// and the files under home/ with what each action should leave behind. The tests go through Act,
// which builds a page, runs the component and hands back its message and redirect; an empty
// redirect means the action was accepted, and a refusal is a redirect to the error page. The menu
// rows, the folders and the accounts come from the base fixture, and within one test every change
// stays in place for the next step. Where a case needs the starting menu again, the test rebuilds
// the rows itself.
class MemberColumnsTest : public SiteToolsTest {
 protected:
  struct Result {
    // Kept after the request has ended because Refusal builds the expected error address from this
    // same page.
    std::unique_ptr<Page> page;
    std::string message;
    std::string redirect;
  };

  // Posts `form` with the session's token to the column page and runs DoAction.
  Result Act(const Role& r, const std::string& form) {
    // Creating the component can already end the response, for instance when the token is missing,
    // so DoAction runs only while the response is still open. The redirect is read before End
    // closes the page. An exception from DoAction leaves this method before End is reached, which
    // is why the failing-write test drives the page by hand.
    Result result;
    result.page = inst_.PostPage("/Admin_column.asp", LoggedIn(r), form);
    auto columns = result.page->CreateObject("velmora.MemberColumns");
    if (!result.page->response().ended()) result.message = Call(*columns, "DoAction").TextOrEmpty();
    result.redirect = result.page->response().RedirectLocation();
    result.page->End();
    return result;
  }

  // Builds the address a refusal should lead to, so tests compare whole redirects and a refusal
  // for the wrong reason does not pass.
  std::string Refusal(Result& r, const std::string& message) { return ErrorRedirect(*r.page, message); }

  // The column name is joined into the SQL because a placeholder can stand only for a value; pass
  // literals from the tests here, never input. The id is bound.
  Variant MenuField(int id, const std::string& column) {
    return inst_.db().Scalar("select " + column + " from menu where id=?", {Variant(int32_t{id})});
  }

  // The ids of a level in menu order.
  std::vector<int> Order(int member, int parent) {
    // Equal mn_index values are settled by id, so the result is well defined even when keys
    // repeat. A parent of 0 asks for the top level.
    std::vector<int> ids;
    for (const auto& row : inst_.db()
                               .Select("select id from menu where m_id=? and mn_parent=? order by mn_index, id",
                                       {Variant(int32_t{member}), Variant(int32_t{parent})})
                               .rows) {
      ids.push_back(row[0].ToLong());
    }
    return ids;
  }

  // Follows symbolic links, so a link whose target is gone counts as absent; a test about the link
  // itself has to use fs::is_symlink.
  bool AnnaHas(const std::string& file) { return fs::exists(inst_.web_root() / "home/anna" / file); }
};

// The form names no m_id, so the column goes to the member who is logged in. A new column takes
// the last place among those with the same parent, is enabled at once and gets its page written.
TEST_F(MemberColumnsTest, AddsAColumnLastOfItsLevel) {
  Result r = Act(kAnna, "act=add&name=Contact&tm_id=1&href=contact.htm&parent=0&content=%3Cp%3ECall+us%3C%2Fp%3E");
  EXPECT_EQ(r.redirect, "");
  EXPECT_NE(r.message.find("Contact"), std::string::npos);
  int id = inst_.db().Scalar("select id from menu where mn_href='contact.htm'").ToLong();
  EXPECT_EQ(MenuField(id, "m_id").ToLong(), kAnnaId);
  EXPECT_EQ(MenuField(id, "mn_enable").ToLong(), 1);
  EXPECT_EQ(MenuField(id, "mn_content").TextOrEmpty(), "<p>Call us</p>");
  EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{1, 2, 5, id}));

  // The site is regenerated: the new column has its page and stands in the menu script.
  EXPECT_NE(r.message.find(kColumnRegeneratedMessage), std::string::npos);
  // (Each rewrite of a page adds a line end; the page's text is what comes before them.)
  EXPECT_EQ(inst_.ReadFile("home/anna/contact.htm").rfind("<h1>Contact</h1><p>Call us</p>\r\n", 0), 0u);
  // The script's entries count from 0: About, Products and News take 0 to 2, so the fourth
  // top-level column is entry 3.
  EXPECT_NE(inst_.ReadFile("home/anna/common/init.js").find("Menu_Href[3]='contact.htm';"), std::string::npos);
  EXPECT_NE(inst_.ReadFile("home/anna/admin/folder.asp").find("file=contact.htm"), std::string::npos);

  // The same action with a parent places the column after Flowers and Plants, which shows that the
  // last place is worked out per level and not over the whole menu.
  Result sub = Act(kAnna, "act=add&name=Trees&tm_id=2&href=trees.htm&parent=2");
  EXPECT_EQ(sub.redirect, "");
  int tree = inst_.db().Scalar("select id from menu where mn_href='trees.htm'").ToLong();
  EXPECT_EQ(Order(kAnnaId, 2), (std::vector<int>{3, 4, tree}));
}

// The form also sends href=other.htm, and the stored about.htm has to survive it: the file name is
// fixed when the column is added, and an edit ignores the field instead of refusing the form.
TEST_F(MemberColumnsTest, EditsNameKindAndContentButNotTheFile) {
  Result r = Act(kAnna, "act=edit&id=1&name=About+us&tm_id=3&content=Since+2005&href=other.htm");
  EXPECT_EQ(r.redirect, "");
  EXPECT_EQ(MenuField(1, "mn_name").TextOrEmpty(), "About us");
  EXPECT_EQ(MenuField(1, "tm_id").ToLong(), 3);
  EXPECT_EQ(MenuField(1, "mn_content").TextOrEmpty(), "Since 2005");
  EXPECT_EQ(MenuField(1, "mn_href").TextOrEmpty(), "about.htm");
}

TEST_F(MemberColumnsTest, MovesWithinItsLevelEvenWhenKeysRepeat) {
  // With all keys at 7 the order rests on the ids alone: 1, 2, 5. Merely swapping the keys of two
  // neighbours would then change nothing, so a move has to leave the two with different keys.
  inst_.db().Execute("update menu set mn_index=7 where m_id=3 and mn_parent=0");  // three equal keys
  Act(kAnna, "act=down&id=1");
  // The steps build on each other: 1, 2, 5 becomes 2, 1, 5 here, and moving 5 up then gives 2, 5,
  // 1.
  EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{2, 1, 5}));
  Act(kAnna, "act=up&id=5");
  EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{2, 5, 1}));
  // A move past either end is accepted and leaves the order alone.
  Act(kAnna, "act=up&id=2");  // already first
  EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{2, 5, 1}));
  Act(kAnna, "act=down&id=1");  // already last
  EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{2, 5, 1}));
  // Flowers is the first of two under Products, so moving it down gives 4, 3 there while the top
  // level keeps the order from the steps before.
  Act(kAnna, "act=down&id=3");  // sub-columns move among themselves only
  EXPECT_EQ(Order(kAnnaId, 2), (std::vector<int>{4, 3}));
  EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{2, 5, 1}));
}

// Each switch must show both in the row and in the regenerated menu script. The file name is
// searched with its quotes, as it stands in the script.
TEST_F(MemberColumnsTest, EnablesAndDisables) {
  Act(kAnna, "act=disable&id=5");
  EXPECT_EQ(MenuField(5, "mn_enable").ToLong(), 0);
  EXPECT_EQ(inst_.ReadFile("home/anna/common/init.js").find("'news.htm'"), std::string::npos);
  Act(kAnna, "act=enable&id=5");
  EXPECT_EQ(MenuField(5, "mn_enable").ToLong(), 1);
  EXPECT_NE(inst_.ReadFile("home/anna/common/init.js").find("'news.htm'"), std::string::npos);
}

TEST_F(MemberColumnsTest, AnAgentsChangeRegeneratesItsMembersSite) {
  // The agent names the site with m_id=3. The page must be rewritten in anna's folder, since the
  // agent's own id is 2, and bob's page must keep its fixture text.
  Result r = Act(kAgent1, "act=edit&id=1&name=About+us&tm_id=1&content=Since+2005&m_id=3");
  EXPECT_EQ(r.redirect, "");
  EXPECT_EQ(inst_.ReadFile("home/anna/about.htm").rfind("<h1>About us</h1>Since 2005\r\n", 0), 0u);
  EXPECT_EQ(inst_.ReadFile("home/bob/shop.htm"), "bob shop");

  // A member whose site was never generated keeps its columns for the first generation.
  inst_.db().Execute("delete from website where m_id=3");
  // Without a website row there is nothing to regenerate. The change still has to be stored, with
  // a message saying that no site exists yet in place of the regeneration notice.
  Result later = Act(kAnna, "act=disable&id=5");
  EXPECT_EQ(later.redirect, "");
  EXPECT_NE(later.message.find(kColumnNoSiteYetMessage), std::string::npos);
  EXPECT_EQ(MenuField(5, "mn_enable").ToLong(), 0);
}

TEST_F(MemberColumnsTest, DeletesAColumnWithItsSubColumnsAndTheirPages) {
  // plants.htm is also the page of a column that stays; a link in the folder is never followed.
  AddMenu(17, kAnnaId, 0, 4, "Garden", "plants.htm", 1);
  // The link in anna's folder points at bob's page. Removing its column must neither delete
  // through the link nor take the link away, so both the link and the target's text are checked
  // below.
  fs::create_symlink(inst_.web_root() / "home/bob/shop.htm", inst_.web_root() / "home/anna/linked.htm");
  AddMenu(18, kAnnaId, 2, 3, "Linked", "linked.htm", 1);
  // Column 2 takes its children 3, 4 and 18 with it. Of their files, product.htm and flowers.htm
  // go, while plants.htm stays because column 17 still names it.
  Result r = Act(kAnna, "act=remove&id=2");
  EXPECT_EQ(r.redirect, "");
  EXPECT_EQ(inst_.db().Scalar("select count(*) from menu where id in (2, 3, 4, 18)").ToLong(), 0);
  EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{1, 5, 17}));
  EXPECT_FALSE(AnnaHas("product.htm"));
  EXPECT_FALSE(AnnaHas("flowers.htm"));
  EXPECT_TRUE(AnnaHas("plants.htm"));
  EXPECT_TRUE(fs::is_symlink(inst_.web_root() / "home/anna/linked.htm"));
  EXPECT_EQ(inst_.ReadFile("home/bob/shop.htm"), "bob shop");
  EXPECT_TRUE(AnnaHas("about.htm"));
}

// A change whose site cannot be written (here a file stands where the site's admin folder must be,
// as a full disk would fail the write) is not committed: the error reaches the page, and the
// columns and the pages of the folder stay as they were.
TEST_F(MemberColumnsTest, AChangeWhoseSiteCannotBeWrittenIsNotCommitted) {
  // The real folder is moved aside, not deleted, so that it can be put back and the same removal
  // tried again at the end.
  const fs::path admin = inst_.web_root() / "home/anna/admin";
  fs::rename(admin, inst_.web_root() / "admin.kept");
  inst_.WriteFile("home/anna/admin", "in the way");
  const int64_t columns = inst_.db().Scalar("select count(*) from menu").ToLong();
  // One form for each kind of change: a new row, deleted rows, an edited row and swapped places.
  // Since none may be committed, all four start from the same menu and need no reset.
  for (const char* form : {"act=add&name=Contact&tm_id=1&href=contact.htm&parent=0", "act=remove&id=2",
                           "act=edit&id=2&name=Renamed&tm_id=1&content=x", "act=down&id=1"}) {
    SCOPED_TRACE(form);
    // Done without Act, because the exception must be caught around DoAction alone and the page
    // must still be ended before the database is read.
    auto page = inst_.PostPage("/Admin_column.asp", LoggedIn(kAnna), form);
    auto columns_component = page->CreateObject("velmora.MemberColumns");
    EXPECT_THROW(Call(*columns_component, "DoAction"), velmora::Error);
    page->End();
    EXPECT_EQ(inst_.db().Scalar("select count(*) from menu").ToLong(), columns);
    EXPECT_EQ(Order(kAnnaId, 0), (std::vector<int>{1, 2, 5}));
    // Matters for the edit form, which leaves both the row count and the order as they are and
    // would otherwise go unnoticed.
    EXPECT_NE(MenuField(2, "mn_name").TextOrEmpty(), "Renamed");
    EXPECT_TRUE(AnnaHas("product.htm")) << "a deleted column's page goes only with a committed change";
  }
  // The plain file has to go first, as a directory cannot be renamed onto it. With the folder
  // back, the removal that failed above succeeds, so the blocked write was what stopped it.
  fs::remove(admin);
  fs::rename(inst_.web_root() / "admin.kept", admin);
  Result r = Act(kAnna, "act=remove&id=2");
  EXPECT_EQ(r.redirect, "");
  EXPECT_FALSE(AnnaHas("product.htm"));
}

TEST_F(MemberColumnsTest, RefusesBadInputAndChangesNothing) {
  // Each form is meant to break just one rule, so the message shows which check caught it. Some
  // values look harmless until decoded: the name +++ is three spaces, ABOUT.htm differs from an
  // existing page only in case, and "1 or 1=1" must not be read as id 1.
  const struct {
    const char* form;
    const char* message;
  } cases[] = {
      {"act=add&name=&tm_id=1&href=x.htm", kColumnNameMessage},
      {"act=add&name=+++&tm_id=1&href=x.htm", kColumnNameMessage},
      {"act=add&name=It%27s&tm_id=1&href=x.htm", kColumnNameMessage},
      {"act=add&name=%3Cb%3E&tm_id=1&href=x.htm", kColumnNameMessage},
      {"act=add&name=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa&tm_id=1&href=x.htm", kColumnNameMessage},
      {"act=add&name=New&tm_id=9&href=x.htm", kColumnKindMessage},   // another template's page
      {"act=add&name=New&tm_id=77&href=x.htm", kColumnKindMessage},
      {"act=add&name=New&tm_id=abc&href=x.htm", kColumnKindMessage},
      {"act=add&name=New&tm_id=1&href=..%2Fbob%2Fx.htm", kColumnFileNameMessage},
      {"act=add&name=New&tm_id=1&href=%2Fx.htm", kColumnFileNameMessage},
      {"act=add&name=New&tm_id=1&href=x.php", kColumnFileNameMessage},
      {"act=add&name=New&tm_id=1&href=x.aspx", kColumnFileNameMessage},
      {"act=add&name=New&tm_id=1&href=http%3A%2F%2Fexample.com%2F", kColumnFileNameMessage},
      {"act=add&name=New&tm_id=1&href=", kColumnFileNameMessage},
      {"act=add&name=New&tm_id=1&href=ABOUT.htm", kColumnFileTakenMessage},
      {"act=add&name=New&tm_id=1&href=x.htm&parent=3", kColumnParentMessage},   // a sub-column
      {"act=add&name=New&tm_id=1&href=x.htm&parent=6", kColumnParentMessage},   // bob's column
      {"act=add&name=New&tm_id=1&href=x.htm&parent=-1", kColumnParentMessage},
      {"act=add&name=New&tm_id=1&href=x.htm&content=%3C%25+x+%25%3E", kEditorIncludeMessage},
      {"act=edit&id=1&name=New&tm_id=1&content=%3C!--%23include+file%3D%22c.asp%22--%3E", kEditorIncludeMessage},
      {"act=edit&id=6&name=Mine&tm_id=1", kColumnMissingMessage},   // bob's column
      {"act=edit&id=99&name=Mine&tm_id=1", kColumnMissingMessage},
      {"act=remove&id=6", kColumnMissingMessage},
      {"act=remove&id=1+or+1%3D1", kColumnMissingMessage},
      {"act=up&id=", kColumnMissingMessage},
      {"act=disable&id=6", kColumnMissingMessage},
      {"act=drop&id=1", kColumnActionMessage},
      {"id=1", kColumnActionMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    // Taken afresh for each form, so a row changed by one case is reported under that case only.
    const std::string before = MenuState();
    Result r = Act(kAnna, c.form);
    EXPECT_EQ(r.redirect, Refusal(r, c.message));
    EXPECT_EQ(MenuState(), before);
  }
  // The table holds removals too, so the folders are checked as well as the rows.
  EXPECT_TRUE(AnnaHas("about.htm"));
  EXPECT_EQ(inst_.ReadFile("home/bob/shop.htm"), "bob shop");
}

TEST_F(MemberColumnsTest, LongContentIsRefused) {
  const std::string before = MenuState();
  // One byte more than the limit; the other fields are valid, so only the length can cause the
  // refusal.
  Result r = Act(kAnna, "act=edit&id=1&name=About&tm_id=1&content=" + std::string(kMaxColumnContentBytes + 1, 'a'));
  EXPECT_EQ(r.redirect, Refusal(r, kColumnContentTooLongMessage));
  EXPECT_EQ(MenuState(), before);
}

// Runs five actions against eleven pairs of account and site, 55 posts in all. A pair that is not
// allowed must be refused for lack of access and not for a missing column: agent1 on site 999
// sends id 1, which is no column of that site, and still gets the access message. The access check
// therefore has to come before the column is looked up.
TEST_F(MemberColumnsTest, EachRoleActsOnTheSitesItMayManageOnly) {
  const std::vector<std::string> actions = {
      "act=add&name=New&tm_id=1&href=new.htm", "act=edit&id={c}&name=Renamed&tm_id=1", "act=down&id={c}",
      "act=disable&id={c}", "act=remove&id={c}"};
  // The site is the id of the member who owns it; 1, 2 and 4 are accounts without a site and 999
  // is no account at all.
  struct Case {
    Role role;
    int site;
    bool allowed;
  };
  const Case cases[] = {
      {kAdmin, kAnnaId, true},  {kAdmin, kBobId, true},   {kAgent1, kAnnaId, true}, {kAgent1, kBobId, false},
      {kAgent1, 1, false},      {kAgent1, 4, false},      {kAgent1, 999, false},    {kAnna, kAnnaId, true},
      {kAnna, kBobId, false},   {kAnna, 2, false},        {kBob, kAnnaId, false},
  };
  for (const std::string& action : actions) {
    for (const Case& c : cases) {
      std::string form = action;
      // The add form has no {c} and stays as it is. For the others the column is the first of its
      // site: 6 for bob, otherwise 1. Both have a neighbour below, so moving down really changes
      // the menu.
      size_t at = form.find("{c}");
      if (at != std::string::npos) form.replace(at, 3, c.site == kBobId ? "6" : "1");
      form += "&m_id=" + std::to_string(c.site);
      SCOPED_TRACE(std::string(c.role.label) + " on site of " + std::to_string(c.site) + ": " + form);
      const std::string before = MenuState();
      Result r = Act(c.role, form);
      if (c.allowed) {
        EXPECT_EQ(r.redirect, "");
        EXPECT_NE(MenuState(), before);
        // The explicit ids matter, since the forms name columns 1 and 6. Only rows are put back
        // here; files in the folders are left as the action made them. Keep this list in step with
        // the menu in the fixture.
        inst_.db().Execute("delete from menu");  // back to the arranged menu for the next case
        AddMenu(1, kAnnaId, 0, 1, "About", "about.htm", 1);
        AddMenu(2, kAnnaId, 0, 2, "Products", "product.htm", 2);
        AddMenu(3, kAnnaId, 2, 1, "Flowers", "flowers.htm", 2);
        AddMenu(4, kAnnaId, 2, 2, "Plants", "plants.htm", 2);
        AddMenu(5, kAnnaId, 0, 3, "News", "news.htm", 3);
        AddMenu(6, kBobId, 0, 1, "Shop", "shop.htm", 1);
        AddMenu(7, kBobId, 0, 2, "Blog", "blog.htm", 1);
      } else {
        EXPECT_EQ(r.redirect, Refusal(r, kNoAccessMessage));
        EXPECT_EQ(MenuState(), before);
      }
    }
  }
}

TEST_F(MemberColumnsTest, ChangesOnlyByAPostCarryingTheToken) {
  const std::string before = MenuState();
  auto session = LoggedIn(kAnna);
  // A link or a foreign form: GET with the action in the query, and a POST without the token.
  auto get = inst_.BeginPage("/Admin_column.asp?act=remove&id=1", session);
  // A GET is also how the page lists the columns, so the component can be created without harm
  // here; it is DoAction that must not carry out the action from the query.
  auto columns = get->CreateObject("velmora.MemberColumns");
  Call(*columns, "DoAction");
  EXPECT_EQ(get->response().RedirectLocation(), ErrorRedirect(*get, kStateChangeRefusedMessage));
  get->End();
  auto post = inst_.BeginPage("/Admin_column.asp", session, "act=remove&id=1");
  // DoAction is not called: for a POST without the token, creating the component is enough to
  // produce the refusal.
  post->CreateObject("velmora.MemberColumns");
  EXPECT_EQ(post->response().RedirectLocation(), ErrorRedirect(*post, kStateChangeRefusedMessage));
  post->End();
  EXPECT_EQ(MenuState(), before);
}

// Expects each top-level column to be followed by its own sub-columns. With About moved to key 9
// the walk is Products, Flowers, Plants, News, About. The code after each name belongs to the
// column's template page: tm_id 2 gives 03, 3 gives 04 and 1 gives 02.
TEST_F(MemberColumnsTest, ListsTheSiteColumnsAsATreeAndTheTemplatesKinds) {
  inst_.db().Execute("update menu set mn_index=9 where id=1");  // About moves last
  auto page = inst_.BeginPage("/Admin_column.asp?m_id=3", LoggedIn(kAgent1));
  auto columns = page->CreateObject("velmora.MemberColumns");
  EXPECT_EQ(columns->GetProperty("MemberName").TextOrEmpty(), "anna");
  EXPECT_FALSE(columns->GetProperty("OwnSite").ToBool());
  Variant list = Call(*columns, "Columns");
  // The cast to a reference throws if the method returns some other object. The Variant must stay
  // in scope while the rows are read, as rs only refers to its object.
  auto& rs = dynamic_cast<Recordset&>(*list.ToObject());
  std::vector<std::string> names;
  for (; !rs.Eof(); rs.MoveNext()) names.push_back(rs.Field("mn_name").TextOrEmpty() + ":" + rs.Field("l_code").TextOrEmpty());
  EXPECT_EQ(names, (std::vector<std::string>{"Products:03", "Flowers:03", "Plants:03", "News:04", "About:02"}));
  Variant kinds = Call(*columns, "ColumnPages");
  // The template "blue" has three pages; the fourth row of Templet_Menu belongs to "green" and
  // must not be offered.
  EXPECT_EQ(dynamic_cast<Recordset&>(*kinds.ToObject()).RecordCount(), 3);
  page->End();

  // Without m_id a member gets their own site, so OwnSite turns true; for the agent above it was
  // false.
  auto own = inst_.BeginPage("/Admin_column.asp", LoggedIn(kAnna));
  EXPECT_TRUE(own->CreateObject("velmora.MemberColumns")->GetProperty("OwnSite").ToBool());
  own->End();
}

// The administrator is offered both members but not the agents, an agent only the members assigned
// to it, and a member only themselves.
TEST_F(MemberColumnsTest, OffersTheSitesEachRoleMayManage) {
  const struct {
    Role role;
    std::vector<std::string> sites;
  } cases[] = {{kAdmin, {"anna", "bob"}}, {kAgent1, {"anna"}}, {kAgent2, {"bob"}}, {kAnna, {"anna"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role.label);
    auto page = inst_.BeginPage("/Admin_column.asp", LoggedIn(c.role));
    auto columns = page->CreateObject("velmora.MemberColumns");
    Variant list = Call(*columns, "Sites");
    auto& rs = dynamic_cast<Recordset&>(*list.ToObject());
    std::vector<std::string> names;
    for (; !rs.Eof(); rs.MoveNext()) names.push_back(rs.Field("m_name").TextOrEmpty());
    EXPECT_EQ(names, c.sites);
    page->End();
  }
}

// Calls the two checks directly, without a site. They are independent: a slash is fine in a
// display name but not in a file name, and ".htm" is a usable name but no file, as nothing stands
// before the extension. The extension may be in upper case, and "x.htm.asp" shows that it has to
// come last.
TEST(ColumnNames, NamesAndFileNames) {
  const struct {
    const char* text;
    bool name;
    bool file;
  } cases[] = {
      {"about.htm", true, true},     {"About-Us_2.HTML", true, true}, {"公司简介", true, false},
      {"a b.htm", true, false},      {".htm", true, false},           {"x.htm.asp", true, false},
      {"../x.htm", true, false},     {"x/y.htm", true, false},        {"x\\y.htm", false, false},
      {"it's", false, false},        {"say \"hi\"", false, false},    {"<i>", false, false},
      {"tab\there", false, false},   {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidColumnName(c.text), c.name);
    EXPECT_EQ(IsValidColumnFileName(c.text), c.file);
  }
}

}  // namespace
}  // namespace velmora::testing
