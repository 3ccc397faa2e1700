// A query announced with Connection::ReadAhead answers as if the page ran it itself, on both
// databases; on the server it travels with the statement before it and answers from that moment.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/database/connection.h"
#include "platform/database/connection_pool.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::ThrownNumber;
using testing::TestDatabase;

class ReadAhead : public testing::BothBackends {};

constexpr const char* kCount = "select count(*) from wap_lyb where userid=?";
constexpr const char* kFirst = "select m_name from member where id=?";

void Fill(Connection& conn) {
  conn.Execute("insert into member(m_name) values ('anna')");
  for (int i = 0; i < 3; ++i) conn.Execute("insert into wap_lyb(userid, content) values (1, 'a')");
  conn.Execute("insert into wap_lyb(userid, content) values (2, 'b')");
}

TEST_P(ReadAhead, TheAnnouncedQueryAnswersAsItsOwnRunWould) {
  TestDatabase db(GetParam());
  Fill(db.conn());
  struct Case {
    const char* label;
    int32_t announced;  // the userid named in ReadAhead
    int32_t asked;      // the userid the page then asks for
    bool write_between;
    int64_t expected;
  } cases[] = {
      {"the same values", 1, 1, false, 3},
      {"other values", 2, 1, false, 3},
      {"a write of the page between", 1, 1, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto conn = db.NewConnection();
    conn->ReadAhead(kCount, {Variant(c.announced)});
    EXPECT_EQ(conn->Scalar(kFirst, {Variant(int32_t{1})}), Variant("anna"));
    if (c.write_between) conn->Execute("insert into wap_lyb(userid, content) values (1, 'c')");
    EXPECT_EQ(conn->Scalar(kCount, {Variant(c.asked)}).ToLong(), c.expected);
    EXPECT_EQ(conn->Scalar(kCount, {Variant(c.asked)}).ToLong(), c.expected);  // and run again
  }
}

TEST_P(ReadAhead, AQueryThatFailsFailsWhenThePageRunsIt) {
  TestDatabase db(GetParam());
  Fill(db.conn());
  auto conn = db.NewConnection();
  conn->ReadAhead("select nosuchcolumn from wap_lyb where userid=?", {Variant(int32_t{1})});
  EXPECT_EQ(conn->Scalar(kFirst, {Variant(int32_t{1})}), Variant("anna"));
  EXPECT_EQ(ThrownNumber([&] { conn->Scalar("select nosuchcolumn from wap_lyb where userid=?", {Variant(int32_t{1})}); }),
            err::kDatabase);
  // A first statement that fails leaves the announced query to run on its own.
  conn->ReadAhead(kCount, {Variant(int32_t{1})});
  EXPECT_EQ(ThrownNumber([&] { conn->Scalar("select nosuchcolumn from member"); }), err::kDatabase);
  EXPECT_EQ(conn->Scalar(kCount, {Variant(int32_t{1})}).ToLong(), 3);
  // Inside a transaction nothing is read ahead; the query sees the transaction's own write.
  Transaction t(*conn);
  conn->ReadAhead(kCount, {Variant(int32_t{1})});
  conn->Execute("insert into wap_lyb(userid, content) values (1, 'c')");
  EXPECT_EQ(conn->Scalar(kCount, {Variant(int32_t{1})}).ToLong(), 4);
  t.Commit();
}

// On the server the announced query runs with the statement before it: a row another connection
// adds in between is not in its answer, which is what the page would have read a moment earlier.
TEST_P(ReadAhead, OnTheServerTheAnswerIsOfTheFirstStatementsMoment) {
  if (!OnServer()) GTEST_SKIP() << "the embedded database answers each query when it runs";
  TestDatabase db(GetParam());
  Fill(db.conn());
  auto conn = db.NewConnection();
  conn->ReadAhead(kCount, {Variant(int32_t{1})});
  EXPECT_EQ(conn->Scalar(kFirst, {Variant(int32_t{1})}), Variant("anna"));
  db.conn().Execute("insert into wap_lyb(userid, content) values (1, 'later')");
  EXPECT_EQ(conn->Scalar(kCount, {Variant(int32_t{1})}).ToLong(), 3);
  EXPECT_EQ(conn->Scalar(kCount, {Variant(int32_t{1})}).ToLong(), 4);  // the next run is its own
}

// A pooled connection the server ended is replaced before use and the statement with its
// read-ahead runs on the fresh one; a link lost under the first query runs it again.
TEST_P(ReadAhead, ALostConnectionLosesNothingOfTheAnswer) {
  if (!OnServer()) GTEST_SKIP() << "only a server's connection can be lost";
  TestDatabase db(GetParam());
  Fill(db.conn());
  auto conn = db.NewConnection();
  const int64_t pid = conn->Scalar("select pg_backend_pid()").ToLong();
  ASSERT_TRUE(db.conn().Scalar("select pg_terminate_backend(?, 10000)", {Variant::FromInt64(pid)}).ToBool());
  conn->ReadAhead(kCount, {Variant(int32_t{1})});
  EXPECT_EQ(conn->Scalar(kFirst, {Variant(int32_t{1})}), Variant("anna"));
  EXPECT_EQ(conn->Scalar(kCount, {Variant(int32_t{1})}).ToLong(), 3);
  EXPECT_NE(conn->Scalar("select pg_backend_pid()").ToLong(), pid);
}

VELMORA_ON_BOTH_BACKENDS(ReadAhead);

}  // namespace
}  // namespace velmora
