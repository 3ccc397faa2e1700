// SiteToolsTest: a tools installation with accounts of every level and two member sites, for the
// components that work on a member's site folder and menu: admin (id 1, level 6), agent1 (2) with its
// member anna (3), agent2 (4) with its member bob (5). anna and bob have the template "blue", a menu
// and a folder under home/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/tools/tools_fixture.h"

namespace velmora::testing {

class SiteToolsTest : public ToolsTest {
 protected:
  struct Role {
    const char* label;
    int id;
    const char* name;
    int level;
  };
  static constexpr Role kAdmin{"admin", 1, "admin", 6};
  static constexpr Role kAgent1{"agent1", 2, "agent1", 2};
  static constexpr Role kAnna{"anna", 3, "anna", 1};
  static constexpr Role kAgent2{"agent2", 4, "agent2", 2};
  static constexpr Role kBob{"bob", 5, "bob", 1};
  static constexpr int kAnnaId = 3;
  static constexpr int kBobId = 5;

  SiteToolsTest() {
    Connection& db = inst_.db();
    for (const Role& r : {kAdmin, kAgent1, kAnna, kAgent2, kBob}) {
      int agent = r.id == kAnnaId ? kAgent1.id : r.id == kBobId ? kAgent2.id : 0;
      db.Execute("insert into member (id, m_name, m_level, m_AgentName) values (?, ?, ?, ?)",
                 {Variant(int32_t{r.id}), Variant(r.name), Variant(int32_t{r.level}), Variant(int32_t{agent})});
    }
    for (int member : {kAnnaId, kBobId}) {
      db.Execute("insert into website (m_id, w_templet) values (?, 'blue')", {Variant(int32_t{member})});
    }
    const char* pages[][3] = {{"1", "free.htm", "02"}, {"2", "product.htm", "03"}, {"3", "news.htm", "04"}};
    for (auto& p : pages) {
      db.Execute("insert into Templet_Menu (id, tm_templet, tm_name, tm_href, l_code) values (?, 'blue', ?, ?, ?)",
                 {Variant(p[0]).ToLong(), Variant(p[1]), Variant(p[1]), Variant(p[2])});
    }
    db.Execute("insert into Templet_Menu (id, tm_templet, tm_name, tm_href, l_code) values (9, 'green', 'g', 'g.htm', '02')");
    // anna: about (1), products (2) with flowers (3) and plants (4), news (5); bob: shop (6).
    AddMenu(1, kAnnaId, 0, 1, "About", "about.htm", 1);
    AddMenu(2, kAnnaId, 0, 2, "Products", "product.htm", 2);
    AddMenu(3, kAnnaId, 2, 1, "Flowers", "flowers.htm", 2);
    AddMenu(4, kAnnaId, 2, 2, "Plants", "plants.htm", 2);
    AddMenu(5, kAnnaId, 0, 3, "News", "news.htm", 3);
    AddMenu(6, kBobId, 0, 1, "Shop", "shop.htm", 1);
    AddMenu(7, kBobId, 0, 2, "Blog", "blog.htm", 1);
    for (const char* file : {"index.htm", "about.htm", "product.htm", "flowers.htm", "plants.htm", "news.htm",
                             "const.asp", "css/site.css"}) {
      inst_.WriteFile(std::string("home/anna/") + file, std::string("anna ") + file);
    }
    inst_.WriteFile("home/bob/shop.htm", "bob shop");
    inst_.WriteFile("home/bob/index.htm", "bob index");
    // The template's column pages, and what a generated folder holds besides its pages, so that a
    // regeneration rebuilds menus and pages without provisioning the folder again.
    for (const char* page : {"free.htm", "product.htm", "news.htm"}) {
      inst_.WriteFile(std::string("Templet/blue/") + page, "<h1>⑨thispage⑨</h1>⑨content⑨");
    }
    inst_.WriteFile("Templet/blue/images/logo.gif", "GIF89a");
    for (const char* member : {"anna", "bob"}) {
      const std::string folder = std::string("home/") + member + "/";
      inst_.WriteFile(folder + "admin/folder.asp", "");
      inst_.WriteFile(folder + "images/logo.gif", "GIF89a");
      inst_.WriteFile(folder + "common/templet.js", "function drawMenu(){}\r\n");
      inst_.WriteFile(folder + "common/init.js", "old menu\r\n//处理多语言问题\r\n");
      inst_.WriteFile(folder + "const.asp", "<%\r\n%>\r\n");
    }
  }

  void AddMenu(int id, int member, int parent, int index, const std::string& name, const std::string& href, int tm_id) {
    inst_.db().Execute(
        "insert into menu (id, m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, tm_id, mn_content) "
        "values (?, ?, ?, ?, 1, ?, ?, ?, '')",
        {Variant(int32_t{id}), Variant(int32_t{member}), Variant(int32_t{parent}), Variant(int32_t{index}),
         Variant(name), Variant(href), Variant(int32_t{tm_id})});
  }

  std::shared_ptr<Session> LoggedIn(const Role& r) {
    auto session = inst_.host().NewSession();
    session->Set("UserID", Variant(static_cast<int16_t>(r.id)));
    session->Set("UserName", Variant(std::string(r.name)));
    session->Set("UserCode", Variant(static_cast<int16_t>(r.level)));
    return session;
  }

  static Variant Call(Dispatch& object, std::string_view method, Args args = {}) {
    return object.Invoke(method, args);
  }

  // Every menu row as one text, to compare before and after.
  std::string MenuState() {
    std::string state;
    for (const auto& row : inst_.db()
                               .Select("select id, m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, tm_id, "
                                       "mn_content from menu order by id")
                               .rows) {
      for (const Variant& v : row) state += v.TextOrEmpty() + "|";
      state += "\n";
    }
    return state;
  }
};

}  // namespace velmora::testing
