// Opening connections from both connection-string forms, the login check, refusals, and the
// connection's late-bound interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/database/connection.h"
#include "platform/database/connection_pool.h"
#include "platform/database/connection_string.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"

namespace velmora {
namespace {

using testing::TempFolder;
using testing::TestDatabase;

// Checks how a Connection opens, refuses and runs statements, against databases made for each
// test. A DatabaseConfig gives the folder, the login to demand and, where needed, a pool and a
// deadline; Open then takes a connection string, and the outcome is read from IsOpen, a query or
// the thrown Error. ErrorNumber turns that throw into a number: 0 means nothing was thrown, and
// description is then left untouched. It catches only Error, so another kind of exception still
// fails the test. The server tests skip themselves when no PostgreSQL server is available.
int32_t ErrorNumber(const std::function<void()>& f, std::string* description = nullptr) {
  try {
    f();
  } catch (const Error& e) {
    if (description != nullptr) *description = e.description();
    return e.number();
  }
  return 0;
}

TEST(ConnectionOpen, AcceptsBothFormsAndAnyKeyCase) {
  TestDatabase db;
  // The strings vary the key names, letter case, blanks around keys and values, a trailing
  // semicolon and the server name (sqlite or (local)). The last one gives a login although the
  // config below names none, and must still be accepted.
  const char* cases[] = {
      "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=;Password=;Initial "
      "Catalog=velmora",
      "driver={SQL Server};server=sqlite;uid=;pwd=;database=velmora",
      "DRIVER={SQL Server};SERVER=(local);UID=;PWD=;DATABASE=velmora",
      "provider=sqloledb.1; data source = SQLite ; initial catalog = velmora ;",
      "Data Source=(LOCAL);Initial Catalog=velmora;User ID=anyone;Password=any thing",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Connection conn(DatabaseConfig{db.dir(), "", ""});
    conn.Open(text);
    ASSERT_TRUE(conn.IsOpen());
    // IsOpen alone would not show that the right database was reached; the count of 0 needs the
    // member table to exist and be empty.
    EXPECT_EQ(conn.Scalar("select count(*) from member"), Variant(int32_t{0}));
  }
}

TEST(ConnectionOpen, RefusesWithTheProviderMessageAndStaysClosed) {
  TestDatabase db;
  // sub/x has a real database behind it, so its refusal below cannot come from a missing file: the
  // path in the name itself must be turned down.
  std::filesystem::create_directories(db.dir() / "sub");
  CreateDatabase(db.dir() / "sub" / "x.db");
  struct Case {
    const char* text;
    const char* message;  // exact (or, for a server, the start), or empty: only "no file made, closed, kDatabase"
  } cases[] = {
      {"server=sqlite;database=nosuch",
       "Cannot open database \"nosuch\" requested by the login. The login failed."},
      {"server=dbhost.example;database=velmora",
       "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied."},
      {"server=;database=velmora",
       "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied."},
      {"server=sqlite;database=sub/x", ""},
      {"server=sqlite;database=sub\\x", ""},
      {"server=sqlite;database=../velmora", ""},
      {"server=sqlite;database=..", ""},
      {"server=sqlite;database=", ""},
      {"server=sqlite;uid=u;database=velmora;garbage", ""},
      {"server=sqlite;database={velmora", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Connection conn(DatabaseConfig{db.dir(), "", ""});
    // Each case starts from an open connection, so the IsOpen check after the refusal proves that
    // a failed Open also drops what was open before.
    conn.Open(TestDatabase::kConnectionString);
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { conn.Open(c.text); }, &description), err::kDatabase);
    if (*c.message != '\0') {
      // A server that cannot be reached adds its own reason after the message.
      EXPECT_EQ(description.substr(0, std::strlen(c.message)), c.message);
    } else {
      EXPECT_FALSE(description.empty());
    }
    EXPECT_FALSE(conn.IsOpen());
  }
  // SQLite by default creates a file that is missing when it is opened. A leftover nosuch.db would
  // let the next open of that name succeed.
  EXPECT_FALSE(std::filesystem::exists(db.dir() / "nosuch.db"));
}

// A server database: the login is the server's to check, and the pool never hands a connection
// opened with one password to a page giving another.
TEST(ServerConnection, RefusesWrongLoginsAndPoolsPerLogin) {
  if (testing::PostgresServer::Get() == nullptr) {
    GTEST_SKIP() << "no PostgreSQL server: " << testing::PostgresServer::SkipReason();
  }
  TestDatabase db(testing::Backend::kServer);
  internal::ConnectionSettings good = internal::ParseConnectionString(db.connection_string());
  auto pool = std::make_shared<ConnectionPool>();
  // Builds a string that differs from the working one in a single setting. It changes a copy, so
  // the changes do not add up from case to case and a refusal can only come from that setting.
  auto with = [&](auto change) {
    internal::ConnectionSettings s = good;
    change(s);
    return internal::FormatConnectionString(s);
  };
  {
    // This connection ends with the block and goes back to the pool before the cases run. The
    // wrong password below must be refused even though the pool has seen a good login to the same
    // database.
    Connection conn(DatabaseConfig{db.dir(), "", "", pool});
    conn.Open(db.connection_string());
    EXPECT_EQ(conn.Scalar("select count(*) from member"), Variant(int32_t{0}));
  }
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {with([](auto& s) { s.password = "wrong"; }), "Login failed for user '"},
      {with([](auto& s) { s.user = "nobody_here"; }), "Login failed for user 'nobody_here'."},
      {with([](auto& s) { s.database = "no_such_database"; }),
       "Cannot open database \"no_such_database\" requested by the login. The login failed."},
      {with([](auto& s) { s.server = "127.0.0.1,1"; }), "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Connection conn(DatabaseConfig{db.dir(), "", "", pool});
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { conn.Open(c.text); }, &description), err::kDatabase);
    EXPECT_EQ(description.substr(0, std::strlen(c.message)), c.message);
    // An empty password would be found at position 0, so this check needs a test login whose
    // password is not empty.
    EXPECT_EQ(description.find(good.password), std::string::npos) << "the password is never shown";
    EXPECT_FALSE(conn.IsOpen());
  }
}

// A write on a server database waits for a row lock until the page's deadline (the lock timeout
// travels with the write itself), fails with the locked message past it, and a later write on the
// same connection works once the lock is gone; a transaction's BEGIN carries it as well.
TEST(ServerConnection, WritesWaitForRowLocksUntilTheirDeadline) {
  if (testing::PostgresServer::Get() == nullptr) {
    GTEST_SKIP() << "no PostgreSQL server: " << testing::PostgresServer::SkipReason();
  }
  TestDatabase db(testing::Backend::kServer);
  db.conn().Execute("insert into member (m_name) values ('anna')");
  auto holder = db.NewConnection();
  holder->BeginTransaction();
  // The uncommitted update keeps anna's row locked until holder commits.
  holder->Execute("update member set m_money=1 where m_name='anna'");

  // Taken before the writer exists, so that the 300 ms deadline and the measured wait count from
  // the same moment.
  const auto start = std::chrono::steady_clock::now();
  Connection writer(DatabaseConfig{db.dir(), "", "", nullptr, start + std::chrono::milliseconds(300)});
  writer.Open(db.connection_string());
  std::string description;
  // The holder commits further down on this same thread, so without a deadline this write would
  // wait forever.
  EXPECT_EQ(ErrorNumber([&] { writer.Execute("update member set m_money=2 where m_name='anna'"); }, &description),
            err::kDatabase);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_NE(description.find("stayed locked by another connection"), std::string::npos) << description;
  // The lower bound shows that the write really waited, with 50 ms of slack below the deadline;
  // the upper one leaves room for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
  holder->Commit();

  // The deadline is nearly or already spent here, but a free row needs no waiting. The result 1 is
  // the number of rows changed.
  EXPECT_EQ(writer.Execute("update member set m_money=3 where m_name='anna'"), 1);
  writer.BeginTransaction();
  writer.Execute("update member set m_money=4 where m_name='anna'");
  writer.Commit();
  // The value goes from 1 (holder) to 3 and then 4; the 2 from the failed write is never stored.
  EXPECT_EQ(db.conn().Scalar("select m_money from member where m_name='anna'").TextOrEmpty(), "4");
}

TEST(ConnectionOpen, MalformedStringDoesNotRepeatThePassword) {
  TestDatabase db;
  Connection conn(DatabaseConfig{db.dir(), "", ""});
  std::string description;
  // The semicolon cuts the password in two and leaves TopSecret8 as a piece without a key. A
  // message quoting the faulty piece would reveal half the password, so the check looks for the
  // part both halves share.
  EXPECT_EQ(ErrorNumber([&] { conn.Open("server=sqlite;pwd=TopSecret7;TopSecret8;database=velmora"); },
                        &description),
            err::kDatabase);
  EXPECT_EQ(description.find("TopSecret"), std::string::npos) << description;
}

TEST(ConnectionOpen, ChecksTheConfiguredLogin) {
  TestDatabase db;
  struct Case {
    // User names match in any letter case, passwords only exactly: VELMORA gets in, S3CRET does
    // not. The refusal quotes the user as the string gave it, or '' when it gave none.
    const char* text;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {"server=sqlite;uid=velmora;pwd=s3cret;database=velmora", ""},
      {"Data Source=sqlite;User ID=VELMORA;Password=s3cret;Initial Catalog=velmora", ""},
      {"server=sqlite;uid=velmora;pwd=S3CRET;database=velmora", "Login failed for user 'velmora'."},
      {"server=sqlite;uid=velmora;pwd=;database=velmora", "Login failed for user 'velmora'."},
      {"server=sqlite;uid=bob;pwd=s3cret;database=velmora", "Login failed for user 'bob'."},
      {"server=sqlite;database=velmora", "Login failed for user ''."},
      // The login is checked before the database is looked for.
      {"server=sqlite;uid=bob;pwd=x;database=nosuch", "Login failed for user 'bob'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Connection conn(DatabaseConfig{db.dir(), "velmora", "s3cret"});
    std::string description;
    const int32_t number = ErrorNumber([&] { conn.Open(c.text); }, &description);
    if (*c.refusal == '\0') {
      EXPECT_EQ(number, 0) << description;
      EXPECT_TRUE(conn.IsOpen());
    } else {
      EXPECT_EQ(number, err::kDatabase);
      EXPECT_EQ(description, c.refusal);
      EXPECT_FALSE(conn.IsOpen());
    }
  }
}

TEST(ConnectionOpen, RefusesAFileThatIsNoDatabase) {
  TempFolder folder;
  {
    // A database name stands for a file with .db added in the configured folder, so database=junk
    // finds this one.
    std::FILE* f = std::fopen((folder.path() / "junk.db").c_str(), "w");
    std::fputs("this is not a database file, just some text that is long enough to have a header", f);
    std::fclose(f);
  }
  Connection conn(DatabaseConfig{folder.path(), "", ""});
  // SQLite can open a file without reading it, so the refusal has to come from a first read made
  // within Open.
  EXPECT_EQ(ErrorNumber([&] { conn.Open("server=sqlite;database=junk"); }), err::kDatabase);
  EXPECT_FALSE(conn.IsOpen());
}

TEST(ConnectionUse, ClosedConnectionRefusesStatements) {
  TestDatabase db;
  Connection& conn = db.conn();
  conn.Close();
  conn.Close();  // closing twice does nothing
  EXPECT_FALSE(conn.IsOpen());
  // A closed connection answers with its own number, not kDatabase, for statements with and
  // without rows alike.
  EXPECT_EQ(ErrorNumber([&] { conn.Execute("delete from online"); }), err::kOperationOnClosed);
  EXPECT_EQ(ErrorNumber([&] { conn.Select("select 1"); }), err::kOperationOnClosed);
  conn.Rollback();  // nothing open, nothing to do
}

TEST(ConnectionDispatch, OpenExecuteStateAndClose) {
  TestDatabase db;
  auto conn = std::make_shared<Connection>(DatabaseConfig{db.dir(), "", ""});
  Args open_args = {Variant(TestDatabase::kConnectionString), Variant(""), Variant(""), Variant(int32_t{-1})};
  conn->Invoke("open", open_args);
  EXPECT_EQ(conn->GetProperty("STATE"), Variant(int32_t{1}));

  Args insert = {Variant("insert into member(m_name) values (?)"), Variant(),
                 Variant::FromArray({Variant("anna")})};
  // The second argument receives the number of changed records. It starts at -7, which no update
  // reports, so the 1 checked below must have been written by Execute; anna is the only row whose
  // name is not nobody.
  Args affected_args = {Variant("update member set m_lock=1 where m_name<>?"), Variant(int32_t{-7}),
                        Variant::FromArray({Variant("nobody")})};
  EXPECT_TRUE(conn->Invoke("Execute", insert).IsEmpty());
  EXPECT_TRUE(conn->Invoke("execute", affected_args).IsEmpty());
  EXPECT_EQ(affected_args[1], Variant(int32_t{1}));  // records affected, by reference

  // Here the parameter array comes second, with no slot for the count. ANNA finds the row stored
  // as anna, and the field comes back as it was stored.
  Args query = {Variant("select m_name, m_lock from member where m_name=?"),
                Variant::FromArray({Variant("ANNA")})};
  Variant result = conn->Invoke("Execute", query);
  ASSERT_TRUE(result.IsObject());
  // The result arrives as a general object; the cast yields null for another type, and the
  // assertion after it stops the test before rs is used.
  auto rs = std::dynamic_pointer_cast<Recordset>(result.ToObject());
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Field("M_NAME"), Variant("anna"));
  EXPECT_EQ(rs->Field("m_lock"), Variant(int32_t{1}));

  Args none;
  conn->Invoke("Close", none);
  EXPECT_EQ(conn->GetProperty("State"), Variant(int32_t{0}));
  // An unknown name is reported as such even on a closed connection, not as an operation on a
  // closed one.
  EXPECT_EQ(ErrorNumber([&] { conn->Invoke("Frobnicate", none); }), err::kUnknownMember);
}

}  // namespace
}  // namespace velmora
