// The statement dialect: how statements written for the server are turned into the embedded
// database's text, and how a query's single source is recognised for updates.
#include <gtest/gtest.h>

#include <vector>

#include "platform/database/recordset.h"
#include "platform/database/sql_dialect.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"

namespace velmora::internal {
namespace {

TEST(SqlDialect, RewritesUnitWordsAndTopOnlyOutsideLiterals) {
  // A bare unit such as d would be read as a column name, so it becomes the string 'd'. This
  // happens only in the first of several arguments and only for known units, also in nested calls.
  // TOP n moves to the end as LIMIT n, in front of a closing semicolon.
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
    // The whole text is compared, so spacing, letter case and everything not rewritten must come
    // through untouched.
    EXPECT_EQ(RewriteForSqlite(c.in), c.out);
  }
}

TEST(SqlDialect, FindsTheSingleSourceOfSimpleQueries) {
  // An empty source means that no single table can be named, as with joins, table lists, DISTINCT,
  // GROUP BY or a derived table. A subquery inside WHERE does not count against the query, and
  // brackets are stripped from the name.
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
  // The key goes behind TOP 3, not directly behind SELECT, because TOP has to stay in front of the
  // select list to remain valid.
  EXPECT_EQ(WithLeadingColumn("SELECT TOP 3 m_name FROM member", "rowid", "k"),
            "SELECT TOP 3 rowid AS \"k\", m_name FROM member");
}

TEST(SqlDialect, RewritesForTheServerOutsideLiterals) {
  // Marks are numbered from left to right, skipping literals and comments. "IS ?" becomes IS NOT
  // DISTINCT FROM because PostgreSQL takes no parameter after IS, yet null must still equal null.
  // LIKE becomes ILIKE to go on ignoring case. Quoted and bracketed names are lowered, since
  // PostgreSQL folds unquoted names to lower case and the two must meet.
  struct Case {
    const char* in;
    const char* out;
    int params;
  } cases[] = {
      {"select * from member where id=? and m_name=?", "select * from member where id=$1 and m_name=$2", 2},
      {"select '?' from t where a=?", "select '?' from t where a=$1", 1},
      {"select datediff(d, a, getdate()) from t", "select datediff('d', a, getdate()) from t", 0},
      {"select top 3 m_name from member", "select m_name from member LIMIT 3", 0},
      {"update v set a=? where b IS ? and c is not ?",
       "update v set a=$1 where b IS NOT DISTINCT FROM $2 and c IS DISTINCT FROM $3", 3},
      {"select * from t where a like ?", "select * from t where a ILIKE $1", 1},
      {"select \"m_AgentName\", [Templet_Menu].id from t", "select \"m_agentname\", \"templet_menu\".id from t", 0},
      {"-- a ?\nselect 1", "-- a ?\nselect 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Starts at -1 so that rows expecting 0 fail if the count is never written.
    int params = -1;
    EXPECT_EQ(RewriteForPostgres(c.in, &params), c.out);
    EXPECT_EQ(params, c.params);
  }
  // Only real text after a semicolon counts as a second statement. A semicolon inside a literal
  // does not, nor does one followed by just a comment.
  EXPECT_TRUE(HoldsSecondStatement("select 1; select 2"));
  EXPECT_FALSE(HoldsSecondStatement("select ';'; -- done\n"));
  EXPECT_EQ(InsertTarget("INSERT INTO \"bank\" (m_id) values (1)"), "bank");
  EXPECT_EQ(LeadingWord("  (select 1)"), "select");
}

TEST(SqlDialect, TranslatesTheEmbeddedSchemaForTheServer) {
  // Each row lists fragments that must occur somewhere in the translation. NVARCHAR(50) with
  // COLLATE NOCASE becomes CITEXT and loses its length, while NVARCHAR(10) without it becomes
  // VARCHAR(10). An id key gains a sequence and a trigger that fills it. "UPDATE OF e" loses its
  // column because PostgreSQL allows no column list on INSTEAD OF triggers.
  struct Case {
    const char* in;
    std::vector<const char*> has;
  } cases[] = {
      {"CREATE TABLE t (\n  id INTEGER PRIMARY KEY,\n  n NVARCHAR(50) NOT NULL COLLATE NOCASE,\n"
       "  k NVARCHAR(50) NOT NULL DEFAULT '' COLLATE NOCASE,\n  v NVARCHAR(10),\n  c NTEXT\n);",
       {"id INTEGER PRIMARY KEY", "n CITEXT NOT NULL", "k CITEXT NOT NULL DEFAULT ''", "v VARCHAR(10)", "c TEXT",
        "CREATE SEQUENCE IF NOT EXISTS t_id_seq OWNED BY t.id",
        "BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION velmora_row_id('t_id_seq')"}},
      {"CREATE TABLE IF NOT EXISTS m (a MONEY NOT NULL DEFAULT 0, d DATETIME DEFAULT (datetime('now', 'localtime')), "
       "f BIT NOT NULL DEFAULT 1);",
       {"a NUMERIC(19,4) NOT NULL DEFAULT 0", "d TIMESTAMP(0) DEFAULT getdate()", "f SMALLINT NOT NULL DEFAULT 1"}},
      {"CREATE TRIGGER tr INSTEAD OF UPDATE OF e ON v\nBEGIN\n  UPDATE t SET e = NEW.e WHERE id = OLD.id;\nEND;",
       {"CREATE OR REPLACE FUNCTION tr_fn() RETURNS trigger LANGUAGE plpgsql",
        "UPDATE t SET e = NEW.e WHERE id = OLD.id;", "RETURN NEW;",
        "CREATE TRIGGER tr INSTEAD OF UPDATE ON v FOR EACH ROW EXECUTE FUNCTION tr_fn()"}},
      {"CREATE INDEX i ON t (a, b);\n-- note\nCREATE VIEW w AS SELECT t.* FROM t;",
       {"CREATE INDEX i ON t (a, b);", "-- note", "CREATE VIEW w AS SELECT t.* FROM t;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string out = PostgresSchemaFromSqlite(c.in);
    for (const char* part : c.has) EXPECT_NE(out.find(part), std::string::npos) << part << "\nin:\n" << out;
    // PostgreSQL has no NOCASE collation, so a leftover one would make the schema fail; CITEXT
    // carries that meaning instead.
    EXPECT_EQ(out.find("NOCASE"), std::string::npos) << out;
  }
  // The integer key here is called k, not id, and the translation refuses the table instead of
  // producing one without generated keys.
  EXPECT_THROW(PostgresSchemaFromSqlite("CREATE TABLE x (k INTEGER PRIMARY KEY);"), velmora::Error);
}

TEST(SqlDialect, TopRunsOnTheEmbeddedDatabase) {
  testing::TestDatabase db;
  for (const char* name : {"a", "b", "c"})
    db.conn().Execute("insert into member(m_name) values (?)", {Variant(name)});
  // Three members exist, so two rows show that the limit took effect. In descending order the
  // first one is "c", so the limit must apply after the sort.
  EXPECT_EQ(db.conn().Select("select top 2 m_name from member order by m_name desc").rows.size(), 2u);
  EXPECT_EQ(db.conn().Scalar("select top 1 m_name from member order by m_name desc"), Variant("c"));
  // An updatable recordset over a "top" query.
  Recordset rs;
  // The select list holds no row key, so the recordset has to find the row for Update without help
  // from the query, while still keeping the limit of one row.
  rs.Open("select top 1 m_name, m_lock from member order by m_name", db.conn(), CursorType::kKeyset,
          LockType::kOptimistic);
  ASSERT_EQ(rs.RecordCount(), 1);
  rs.SetField("m_lock", Variant(int16_t{1}));
  rs.Update();
  // In ascending order the single row is "a", so that is the member the update must have locked.
  EXPECT_EQ(db.conn().Scalar("select m_name from member where m_lock=1"), Variant("a"));
}

}  // namespace
}  // namespace velmora::internal
