// The statement dialect: how statements written for the server are turned into the embedded
// database's text, and how a query's single source is recognised for updates.
#include <gtest/gtest.h>

#include "platform/database/recordset.h"
#include "platform/database/sql_dialect.h"
#include "tests/platform/database_test_db.h"

namespace velmora::internal {
namespace {

TEST(SqlDialect, RewritesUnitWordsAndTopOnlyOutsideLiterals) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"select datediff(d, a, b) from t", "select datediff('d', a, b) from t"},
      {"select Datediff(d,m_expire,getdate())>30", "select Datediff('d',m_expire,getdate())>30"},
      {"select DATEADD ( dd , 7, x )", "select DATEADD ( 'dd' , 7, x )"},
      {"select dateadd(d, datediff(yy, a, b), c)", "select dateadd('d', datediff('yy', a, b), c)"},
      {"select 'datediff(d, a, b)' from t", "select 'datediff(d, a, b)' from t"},
      {"select \"datediff(d,\" from t -- datediff(d, x", "select \"datediff(d,\" from t -- datediff(d, x"},
      {"select datediff(d) from t", "select datediff(d) from t"},  // not a unit position
      {"select datediff(dx, a, b)", "select datediff(dx, a, b)"},  // not a unit: left to fail
      {"select top 5 m_name from member order by id", "select m_name from member order by id LIMIT 5"},
      {"SELECT TOP 1 * FROM wap_setting;", "SELECT * FROM wap_setting LIMIT 1;"},
      {"select m_name from member where m_name='select top 5'",
       "select m_name from member where m_name='select top 5'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RewriteForSqlite(c.in), c.out);
  }
}

TEST(SqlDialect, FindsTheSingleSourceOfSimpleQueries) {
  struct Case {
    const char* sql;
    const char* source;
  } cases[] = {
      {"select * from member where id=?", "member"},
      {"SELECT tm_href, mn_enable FROM v_menu_templet WHERE m_id=? ORDER BY mn_index", "v_menu_templet"},
      {"select a from [Templet_Menu]", "Templet_Menu"},
      {"select count(*) from (select id from member)", ""},
      {"select a.id from member a join menu b on a.id=b.m_id", ""},
      {"select id from member, menu", ""},
      {"select distinct m_id from menu", ""},
      {"select m_id from menu group by m_id", ""},
      {"select id from member where id in (select m_id from menu)", "member"},
      {"update member set m_lock=1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(SingleSourceName(c.sql), c.source);
  }
}

TEST(SqlDialect, AddsTheRowKeyInFrontOfTheSelectList) {
  EXPECT_EQ(WithLeadingColumn("select * from member", "rowid", "k"), "select rowid AS \"k\", * from member");
  EXPECT_EQ(WithLeadingColumn("SELECT TOP 3 m_name FROM member", "rowid", "k"),
            "SELECT TOP 3 rowid AS \"k\", m_name FROM member");
}

TEST(SqlDialect, TopRunsOnTheEmbeddedDatabase) {
  testing::TestDatabase db;
  for (const char* name : {"a", "b", "c"})
    db.conn().Execute("insert into member(m_name) values (?)", {Variant(name)});
  EXPECT_EQ(db.conn().Select("select top 2 m_name from member order by m_name desc").rows.size(), 2u);
  EXPECT_EQ(db.conn().Scalar("select top 1 m_name from member order by m_name desc"), Variant("c"));
  // An updatable recordset over a "top" query.
  Recordset rs;
  rs.Open("select top 1 m_name, m_lock from member order by m_name", db.conn(), CursorType::kKeyset,
          LockType::kOptimistic);
  ASSERT_EQ(rs.RecordCount(), 1);
  rs.SetField("m_lock", Variant(int16_t{1}));
  rs.Update();
  EXPECT_EQ(db.conn().Scalar("select m_name from member where m_lock=1"), Variant("a"));
}

}  // namespace
}  // namespace velmora::internal
