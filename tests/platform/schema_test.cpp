// The schema: every table and view with the columns the components use, and database creation.
#include "platform/database/schema.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/database/connection.h"
#include "platform/database/schema_version.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"

namespace velmora {
namespace {

// The tests of this suite take the database backend as their parameter, so statements in them must
// be valid on both.
class Schema : public testing::BothBackends {};

using testing::TempFolder;
using testing::TestDatabase;

// Names every column in a select, so a missing or renamed one makes the statement fail on that
// source.
TEST_P(Schema, HasEveryTableAndViewWithTheColumnsUsed) {
  TestDatabase db(GetParam());
  struct Case {
    const char* source;
    const char* columns;
  } cases[] = {
      {"member",
       "id, m_name, m_password, m_regdate, m_expire, m_lock, m_money, m_webprice, m_AgentName, shuju, pifu"},
      {"bank", "id, m_id, b_adminid, b_money, b_type, b_note"},
      {"online", "username, startime"},
      {"web_admin", "id, m_id, pifu"},
      {"v_member_agent", "id, m_name, m_expire, m_money, m_webprice, m_AgentName, agent_name"},
      {"website",
       "m_id, w_Logo, w_LogoHref, w_LogoTitle, w_UserComText, w_CompanyText, w_Company, w_Banner, "
       "w_Title, w_FootNote, w_ICP, w_ICPHref, w_templet, w_domain"},
      {"menu",
       "id, m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, mn_target, mn_class, mn_content, tm_id"},
      {"Templet_Menu", "id, tm_href, l_code"},
      {"attrib", "m_id, k_type, k_name, k_value"},
      {"v_menu", "m_id, mn_enable, mn_name, id, l_code, mn_href, mn_parent, mn_index"},
      {"v_website", "m_name, w_domain"},
      {"v_menu_templet", "m_id, mn_index, tm_href, mn_enable"},
      {"wap_classes", "id, userid, type, classname, sortid, icon, parentid, mark"},
      {"wap_setting", "userid, showtempletepic, dircall, counter, templeteid"},
      {"wap_contents", "id, cid, title, content, addtime"},
      {"v_wap_contents", "id, cid, classname, title, content, addtime"},
      {"wap_product", "id, userid, pname, ppic, pcontent"},
      {"wap_lyb", "id, userid, lyr, title, lytime, content, hf, hftime"},
      {"v_wap_download", "id, username, title, filename, filesize"},
      {"web_member", "id, m_name, m_id, m_password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // The condition 1=0 is never true: the database still has to resolve all the names but returns
    // no rows, so no data is needed.
    QueryResult r = db.conn().Select(std::string("select ") + c.columns + " from " + c.source + " where 1=0");
    EXPECT_TRUE(r.rows.empty());
  }
}

TEST_P(Schema, ViewsJoinTheirRows) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  conn.Execute("insert into member(id, m_name, m_webprice) values (1, 'agent', ?), (2, 'shop', 0)",
               {Variant(Money::FromWhole(80))});
  // m_AgentName holds the id of another member, here 1, which puts shop under agent.
  conn.Execute("update member set m_AgentName=1 where id=2");
  conn.Execute("insert into website(m_id, w_domain) values (2, 'www.shop.example')");
  conn.Execute("insert into wap_classes(id, userid, classname) values (5, 2, 'News')");
  conn.Execute("insert into wap_contents(id, userid, cid, title) values (9, 2, 5, 'Hello')");
  conn.Execute(
      "insert into wap_download(id, userid, title, filename, filesize) values (3, 2, 'Price list', "
      "'p.zip', 1024)");

  QueryResult agent = conn.Select("select m_name, agent_name, agent_webprice from v_member_agent where id=?",
                                  {Variant(int16_t{2})});
  // The row count is asserted first because the next lines index into the row.
  ASSERT_EQ(agent.rows.size(), 1u);
  // The view follows the agent's id to that member's own row: shop's price is 0, and the 80 comes
  // from agent.
  EXPECT_EQ(agent.rows[0][1], Variant("agent"));
  EXPECT_EQ(agent.rows[0][2], Variant(Money::FromWhole(80)));
  // Shop finds shop, so the comparison ignores case on both backends.
  EXPECT_EQ(conn.Scalar("select w_domain from v_website where m_name=?", {Variant("Shop")}),
            Variant("www.shop.example"));
  EXPECT_EQ(conn.Scalar("select classname from v_wap_contents where id=9"), Variant("News"));
  // The download row stores only userid 2; the view turns it into the member's name.
  EXPECT_EQ(conn.Scalar("select filesize from v_wap_download where username=?", {Variant("shop")}),
            Variant(int32_t{1024}));
  // Member 1 has no agent and is still counted, so the view must keep rows for which the join
  // finds no partner.
  EXPECT_EQ(conn.Scalar("select count(*) from v_member_agent"), Variant(int32_t{2}));
}

TEST_P(Schema, NamesAreUniqueWithoutRegardToCase) {
  TestDatabase db(GetParam());
  db.conn().Execute("insert into member(m_name) values ('anna')");
  db.conn().Execute("insert into online(username) values ('anna')");
  // The insert goes straight to the database, so it is the schema that rejects the duplicate and
  // not some check in a component.
  EXPECT_THROW(db.conn().Execute("insert into member(m_name) values ('ANNA')"), Error);
  EXPECT_THROW(db.conn().Execute("insert into online(username) values ('Anna')"), Error);
  // The registry's time comes from the database clock when none is given.
  EXPECT_EQ(db.conn().Scalar("select startime from online").type(), VarType::kDate);
}

TEST(SchemaText, SqlTextIsEmbedded) {
  const std::string& sql = SchemaSql();
  // The SQL comes from the program itself; no file has to be found at run time.
  EXPECT_NE(sql.find("CREATE TABLE member"), std::string::npos);
  EXPECT_NE(sql.find("CREATE VIEW v_wap_download"), std::string::npos);
}

TEST(CreateDatabase, RefusesAnExistingFileAndLeavesItAlone) {
  TempFolder folder;
  const auto file = folder.path() / "velmora.db";
  { std::ofstream(file) << "precious"; }
  try {
    CreateDatabase(file);
    // FAIL leaves the test at once. It is reached only if the call did not throw.
    FAIL() << "created over an existing file";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFileAlreadyExists);
  }
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  // Even a file that is no database must keep its content, so the refusal cannot depend on what is
  // inside.
  EXPECT_EQ(text, "precious");
}

TEST(CreateDatabase, FailsInAMissingFolderWithoutLeavingFiles) {
  TempFolder folder;
  const auto file = folder.path() / "missing" / "velmora.db";
  EXPECT_THROW(CreateDatabase(file), Error);
  // Neither the database nor its parent folder is created on the way to the error.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

TEST(CreateDatabase, IsReadableByItsOwnerOnlyWhateverTheUmask) {
  TempFolder folder;
  // With a umask of 0 the system removes no permission bits, so the 0600 checked below has to be
  // set by CreateDatabase. The umask belongs to the whole process and is put back right after the
  // call.
  mode_t old_umask = ::umask(0);
  CreateDatabase(folder.path() / "site1.db");
  ::umask(old_umask);
  struct stat st;
  ASSERT_EQ(::stat((folder.path() / "site1.db").c_str(), &st), 0);
  // The mask 0777 drops the file type from the mode and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CreateDatabase, MakesADatabaseThatOpens) {
  TempFolder folder;
  CreateDatabase(folder.path() / "site1.db");
  Connection conn(DatabaseConfig{folder.path(), "", ""});
  // The connection string has the SQL Server form. Its catalog name, site1, leads to site1.db in
  // the configured folder.
  conn.Open("Provider=SQLOLEDB.1;Data Source=(local);Initial Catalog=site1");
  // This number has to change together with the views in the schema, as does the one in the server
  // test further down.
  EXPECT_EQ(conn.Scalar("select count(*) from sqlite_master where type='view'"), Variant(int32_t{6}));
  // The WAL mode is stored in the database file and so holds for later connections as well.
  EXPECT_EQ(conn.Scalar("PRAGMA journal_mode"), Variant("wal"));
  // SQLite keeps this setting per connection and not in the file, so it has to be turned on each
  // time one is opened.
  EXPECT_EQ(conn.Scalar("PRAGMA foreign_keys"), Variant(int32_t{1}));
}

// A database as the release before schema versions made it: no version recorded, no expiry indexes.
void MakePreviousVersion(Connection& conn) {
  conn.Execute("DROP INDEX member_expire");
  conn.Execute("DROP INDEX bank_time");
  // A user_version of 0 stands for a database without a recorded version, which SchemaVersion
  // reports as 1.
  conn.Execute("PRAGMA user_version = 0");
}

// Gives 1 or 0, since an index name can occur only once in a database.
int64_t IndexCount(Connection& conn, const std::string& name) {
  return conn.Scalar("select count(*) from sqlite_master where type='index' and name=?", {Variant(name)}).ToLong();
}

TEST(SchemaVersion, ANewDatabaseIsCurrent) {
  TempFolder folder;
  CreateDatabase(folder.path() / "velmora.db");
  EXPECT_EQ(SchemaVersion(folder.path() / "velmora.db"), CurrentSchemaVersion());
  // UpgradeDatabase returns how many versions it moved up, so 0 means that nothing was done.
  EXPECT_EQ(UpgradeDatabase(folder.path() / "velmora.db"), 0);
}

TEST(SchemaVersion, UpgradeOfThePreviousVersionKeepsEveryRow) {
  TestDatabase db;
  db.conn().Execute("insert into member (m_name, m_money) values ('anna', 5000000)");
  db.conn().Execute("insert into bank (m_id, b_money, b_type, b_note) values (1, 5000000, 'in', 'first')");
  MakePreviousVersion(db.conn());
  ASSERT_EQ(SchemaVersion(db.file()), 1);

  // The count runs from version 1 to the current one: were the current version 4, this would be 3.
  EXPECT_EQ(UpgradeDatabase(db.file()), CurrentSchemaVersion() - 1);
  EXPECT_EQ(SchemaVersion(db.file()), CurrentSchemaVersion());
  // This connection stayed open during the upgrade and must see the new indexes without being
  // reopened.
  Connection& conn = db.conn();
  EXPECT_EQ(conn.Scalar("select m_name from member where m_money=5000000"), Variant("anna"));
  EXPECT_EQ(conn.Scalar("select b_note from bank"), Variant("first"));
  EXPECT_EQ(IndexCount(conn, "member_expire"), 1);
  EXPECT_EQ(IndexCount(conn, "bank_time"), 1);
  EXPECT_EQ(UpgradeDatabase(db.file()), 0) << "a second upgrade finds nothing to do";
}

TEST(SchemaVersion, AFailingStepLeavesTheDatabaseAsItWas) {
  TestDatabase db;
  MakePreviousVersion(db.conn());
  // A table where the step's index goes makes the step fail.
  db.conn().Execute("create table bank_time (x integer)");
  EXPECT_THROW(UpgradeDatabase(db.file()), Error);
  EXPECT_EQ(SchemaVersion(db.file()), 1);
  // Whatever ran before the failure is undone with it: the version is still 1 and the other index
  // is absent.
  EXPECT_EQ(IndexCount(db.conn(), "member_expire"), 0);
}

// The stock sqlite3 program writes into the file; its exit status (0 when the statement ran).
int RunSqliteTool(const std::filesystem::path& file, const std::string& sql) {
  // The shell sees the file name in single quotes and the SQL in double quotes. The SQL may
  // therefore contain single quotes, but not double quotes, dollar signs or backticks.
  const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\" >/dev/null 2>&1";
  // This is the status as std::system reports it, so callers compare it with 0 only.
  return std::system(command.c_str());
}

// Looks only at the main database's own table, which is what the file stores. Temporary triggers
// of a connection are kept elsewhere and are not counted.
int64_t StoredDateTriggers(Connection& conn) {
  return conn.Scalar("select count(*) from main.sqlite_master where type='trigger' and sql like '%to_datetime%'").ToLong();
}

TEST(SchemaVersion, TheFileStoresNothingThatNeedsThisProgram) {
  TestDatabase db;
  db.conn().Execute("insert into member (m_name) values ('anna')");
  EXPECT_EQ(StoredDateTriggers(db.conn()), 0);
  // The program's connection is closed before another process writes to the file, and is opened
  // again afterwards.
  db.conn().Close();
  // The stock tool writes a date column; the program's own connections still store any date form
  // in the comparable one.
  ASSERT_EQ(RunSqliteTool(db.file(), "update member set m_expire='2027-01-31 00:00:00' where m_name='anna'"), 0);
  Connection& conn = db.conn();
  conn.Open(TestDatabase::kConnectionString);
  EXPECT_EQ(conn.Scalar("select count(*) from member where m_expire='2027-01-31 00:00:00'"), Variant(int32_t{1}));
  // The short form must be stored padded. Dates held as text compare character by character, so
  // 2027-2-3 would sort after 2027-12-01, while 2027-02-03 sorts before it.
  conn.Execute("update member set m_expire=? where m_name='anna'", {Variant("2027-2-3")});
  EXPECT_EQ(conn.Scalar("select count(*) from member where m_expire='2027-02-03 00:00:00'"), Variant(int32_t{1}));
}

TEST(SchemaVersion, UpgradeRemovesStoredDateTriggers) {
  TestDatabase db;
  Connection& conn = db.conn();
  conn.Execute("insert into member (m_name) values ('anna')");
  // As versions before 6 stored them.
  conn.Execute("CREATE TRIGGER member_m_expire_date_update AFTER UPDATE OF m_expire ON member "
               "WHEN NEW.m_expire IS NOT to_datetime(NEW.m_expire) BEGIN UPDATE member SET "
               "m_expire=to_datetime(m_expire) WHERE rowid=NEW.rowid; END");
  // Marks the file as version 5, so the upgrade runs only the later steps, among them the one that
  // drops the trigger.
  conn.Execute("PRAGMA user_version = 5");
  conn.Close();
  ASSERT_NE(RunSqliteTool(db.file(), "update member set m_expire='2027-01-31 00:00:00'"), 0)
      << "the stored trigger needs this program's function";
  // The upgrade starts from 5, so the number of steps is the current version minus 5.
  EXPECT_EQ(UpgradeDatabase(db.file()), CurrentSchemaVersion() - 5);
  // The same statement that failed above now runs in the stock tool, because no stored trigger
  // calls to_datetime any more.
  EXPECT_EQ(RunSqliteTool(db.file(), "update member set m_expire='2027-01-31 00:00:00'"), 0);
  conn.Open(TestDatabase::kConnectionString);
  EXPECT_EQ(StoredDateTriggers(conn), 0);
  EXPECT_EQ(conn.Scalar("select m_name from member"), Variant("anna"));
}

TEST(SchemaVersion, ANewerDatabaseIsRefused) {
  TestDatabase db;
  // One above the current version is the smallest number that must be refused, whatever the
  // current version is.
  db.conn().Execute("PRAGMA user_version = " + std::to_string(CurrentSchemaVersion() + 1));
  try {
    UpgradeDatabase(db.file());
    FAIL() << "upgraded a newer database";
  } catch (const Error& e) {
    // The text is checked because Error alone could also come from some other failure.
    EXPECT_NE(e.description().find("newer than this program"), std::string::npos) << e.description();
  }
}

// The schema on a PostgreSQL server: made by CreateServerDatabase, versioned in its own table.
class ServerSchema : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running, so the tests of this suite count as
  // skipped and not failed where no server is available.
  void SetUp() override {
    server_ = testing::PostgresServer::Get();
    if (server_ == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << testing::PostgresServer::SkipReason();
  }
  testing::PostgresServer* server_ = nullptr;
};

TEST_F(ServerSchema, ANewDatabaseIsCurrentAndIsNotCreatedTwice) {
  TestDatabase db(testing::Backend::kServer);
  EXPECT_EQ(ServerSchemaVersion(db.connection_string()), CurrentSchemaVersion());
  EXPECT_EQ(UpgradeServerDatabase(db.connection_string()), 0);
  db.conn().Execute("insert into member(m_name) values ('anna')");
  // Creating the schema a second time must fail without harm; the count below shows that the row
  // has survived.
  EXPECT_THROW(CreateServerDatabase(db.connection_string()), Error);
  EXPECT_EQ(db.conn().Scalar("select count(*) from member"), Variant(int32_t{1}));
  // Every view of the embedded schema is there, and the dialect's functions.
  EXPECT_EQ(db.conn().Scalar("select count(*) from pg_views where schemaname=current_schema()"), Variant(int32_t{6}));
  // PostgreSQL has no datediff of its own, so the schema has to bring it. From January 1 to
  // January 8 is 7 days.
  EXPECT_EQ(db.conn().Scalar("select datediff(d, ?, ?)", {Variant("2026-01-01"), Variant("2026-01-08")}),
            Variant(int32_t{7}));
}

TEST_F(ServerSchema, UpgradeOfThePreviousVersionKeepsEveryRow) {
  TestDatabase db(testing::Backend::kServer);
  Connection& conn = db.conn();
  conn.Execute("insert into member (m_name, m_money) values ('anna', ?)", {Variant(Money::FromWhole(500))});
  conn.Execute("DROP INDEX member_expire");
  conn.Execute("DROP INDEX bank_time");
  // The two tables are dropped along with the indexes, so the upgrade has to build them again.
  conn.Execute("DROP TABLE login_failure");
  conn.Execute("DROP TABLE mail_sent");
  // On the server the version is a row in a table, where SQLite uses user_version.
  conn.Execute("UPDATE velmora_schema_version SET version = 1");
  ASSERT_EQ(ServerSchemaVersion(db.connection_string()), 1);

  EXPECT_EQ(UpgradeServerDatabase(db.connection_string()), CurrentSchemaVersion() - 1);
  EXPECT_EQ(ServerSchemaVersion(db.connection_string()), CurrentSchemaVersion());
  auto fresh = db.NewConnection();  // statements prepared before the upgrade are not reused
  EXPECT_EQ(fresh->Scalar("select m_name from member where m_money=?", {Variant(Money::FromWhole(500))}),
            Variant("anna"));
  // Both indexes are looked up at once, hence the expected 2.
  EXPECT_EQ(fresh->Scalar("select count(*) from pg_indexes where indexname in ('member_expire', 'bank_time')"),
            Variant(int32_t{2}));
  // mail_sent was dropped above, so this insert succeeds only if the upgrade has made the table
  // again.
  fresh->Execute("insert into mail_sent (m_id, sent_at) values (1, getdate())");
  EXPECT_EQ(UpgradeServerDatabase(db.connection_string()), 0) << "a second upgrade finds nothing to do";

  // A version one above the current is refused here as it is for a SQLite file.
  conn.Execute("UPDATE velmora_schema_version SET version = ?", {Variant(int32_t(CurrentSchemaVersion() + 1))});
  EXPECT_THROW(UpgradeServerDatabase(db.connection_string()), Error);
}

// A TEST_P body runs only for the parameters its suite is instantiated with, so without this line
// the tests of Schema would not run.
VELMORA_ON_BOTH_BACKENDS(Schema);

}  // namespace
}  // namespace velmora
