// The database session store's row writes on a real demo database (embedded, and on a PostgreSQL
// server when the tests have one): a request that changes nothing leaves the session's row alone
// while its expiry was pushed on less than the slack ago (the smaller of a minute and a tenth of
// the idle timeout), any change is written at once, a session used steadily never expires, and an
// idle one ends between the timeout less the slack and the timeout after its last request.
#include "server/sessions/database_session_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "server/installation/demo_installer.h"
#include "tests/server/demo_server.h"
#include "tests/support/postgres_server.h"

namespace velmora::testing {
namespace {

using std::chrono::seconds;

// A demo installation on the embedded database or, for "server", on the tests' PostgreSQL server.
class SessionRowWrites : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string url;
    if (std::string(GetParam()) == "server") {
      pg_ = PostgresServer::Get();
      if (pg_ == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
      database_ = pg_->NewEmptyDatabase();
      url = pg_->Url(database_);
    }
    dir_ = MakeTempDir("velmora-session-rows");
    InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir_ / "inst", {}, url);
    installation_ = Installation::Load(dir_ / "inst" / "velmora.conf");
    db_ = std::make_unique<Connection>(
        DatabaseConfig{installation_.data_dir, installation_.db_user, installation_.db_password});
    db_->Open(pg_ != nullptr ? pg_->ConnectionString(database_)
                             : "driver={SQL Server};server=sqlite;uid=" + installation_.db_user +
                                   ";pwd=" + installation_.db_password + ";database=velmora");
  }
  void TearDown() override {
    db_.reset();
    if (pg_ != nullptr) pg_->DropDatabase(database_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  std::unique_ptr<DatabaseSessionStore> MakeStore(seconds idle_timeout) {
    return std::make_unique<DatabaseSessionStore>(installation_, idle_timeout);
  }

  // The row's last_seen and expires, as text; "" when the row is gone.
  std::string RowTimes(const Session& session) {
    QueryResult rows = db_->Select("select last_seen, expires from web_session where id_hash=?",
                                   {Variant(SessionIdHash(session.id()))});
    if (rows.rows.empty()) return "";
    return rows.rows[0][0].ToText() + " / " + rows.rows[0][1].ToText();
  }

  // One request of the session that changes nothing: the row's times before and after it.
  struct Request {
    std::string before, after;
  };
  Request UnchangedRequest(DatabaseSessionStore& store, const std::shared_ptr<Session>& session) {
    Request r;
    r.before = RowTimes(*session);
    std::shared_ptr<Session> found = store.Find(session->id());
    EXPECT_NE(found, nullptr);
    if (found) store.Keep(found);
    r.after = RowTimes(*session);
    return r;
  }

  PostgresServer* pg_ = nullptr;
  std::string database_;
  std::filesystem::path dir_;
  Installation installation_;
  std::unique_ptr<Connection> db_;
};

// The clock moves in whole seconds while the test runs, so each step keeps a few seconds of margin
// from the slack.
TEST_P(SessionRowWrites, UnchangedSessionIsWrittenOnlyWhenItsExpiryIsOlderThanTheSlack) {
  struct Case {
    seconds idle_timeout;
    seconds slack;
  } cases[] = {
      {seconds(5), seconds(0)},         // below ten seconds: every request writes
      {seconds(100), seconds(10)},      // a tenth of the timeout
      {seconds(20 * 60), seconds(60)},  // the default: a minute
      {seconds(2 * 3600), seconds(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("idle timeout " + std::to_string(c.idle_timeout.count()) + " s");
    auto store = MakeStore(c.idle_timeout);
    std::shared_ptr<Session> session = store->Create();
    session->Set("n", Variant(1));
    store->Add(session);

    if (c.slack > seconds(0)) {
      store->AdvanceClockForTesting(c.slack / 2);
      Request within = UnchangedRequest(*store, session);
      EXPECT_EQ(within.after, within.before) << "written within the slack";
    }
    store->AdvanceClockForTesting(c.slack - c.slack / 2 + seconds(3));
    Request past = UnchangedRequest(*store, session);
    EXPECT_NE(past.after, past.before) << "not written past the slack";
    EXPECT_FALSE(past.after.empty());
  }
}

TEST_P(SessionRowWrites, EveryChangeIsWrittenAtOnce) {
  auto store = MakeStore(seconds(20 * 60));
  std::shared_ptr<Session> session = store->Create();
  store->Add(session);
  struct Case {
    const char* name;
    void (*change)(Session&);
  } cases[] = {
      {"a new value", [](Session& s) { s.Set("UserName", Variant("anna")); }},
      {"a changed value", [](Session& s) { s.Set("UserName", Variant("bert")); }},
      {"a value of another type", [](Session& s) { s.Set("UserName", Variant(7)); }},
      {"a removed value", [](Session& s) { s.Remove("UserName"); }},
      {"the request token made", [](Session& s) { s.RequestToken(); }},
      {"the login name", [](Session& s) { s.set_login_name("anna"); }},
      {"everything abandoned but kept", [](Session& s) { s.Clear(); }},
  };
  std::shared_ptr<Session> expected = store->Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Session> found = store->Find(session->id());
    ASSERT_NE(found, nullptr);
    c.change(*found);
    c.change(*expected);
    store->Keep(found);
    std::shared_ptr<Session> again = store->Find(session->id());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<int>(again->Get("UserName").type()),
              static_cast<int>(expected->Get("UserName").type()));
    EXPECT_EQ(again->Get("UserName").TextOrEmpty(), expected->Get("UserName").TextOrEmpty());
    EXPECT_EQ(again->KnownRequestToken(), found->KnownRequestToken());
    EXPECT_EQ(again->login_name(), expected->login_name());
    store->Keep(again);
  }
}

TEST_P(SessionRowWrites, SteadyUseNeverExpiresIdleSessionEndsWithinTheSlackOfTheTimeout) {
  const seconds idle(20 * 60), slack(60);
  auto store = MakeStore(idle);
  std::shared_ptr<Session> session = store->Create();
  session->Set("n", Variant(1));
  store->Add(session);
  // A request every 50 seconds for an hour: most leave the row alone, the session lives on.
  int written = 0;
  for (int i = 0; i < 73; ++i) {
    store->AdvanceClockForTesting(seconds(50));
    Request r = UnchangedRequest(*store, session);
    ASSERT_FALSE(r.after.empty()) << "expired after " << (i + 1) * 50 << " s of steady use";
    if (r.after != r.before) ++written;
  }
  EXPECT_GE(written, 30);
  EXPECT_LE(written, 40);

  // Idle: still there at the timeout less the slack (and a margin), gone after the timeout.
  store->AdvanceClockForTesting(idle - slack - seconds(3));
  EXPECT_NE(store->Find(session->id()), nullptr);
  store->AdvanceClockForTesting(slack + seconds(6));
  EXPECT_EQ(store->Find(session->id()), nullptr);
  EXPECT_EQ(RowTimes(*session), "");
}

TEST_P(SessionRowWrites, EndedSessionStaysEndedAndAnUnchangedKeepDoesNotBringItBack) {
  auto store = MakeStore(seconds(20 * 60));
  std::shared_ptr<Session> session = store->Create();
  store->Add(session);
  std::shared_ptr<Session> found = store->Find(session->id());
  ASSERT_NE(found, nullptr);
  store->End(session->id());
  store->Keep(found);
  EXPECT_EQ(store->Find(session->id()), nullptr);
  EXPECT_EQ(RowTimes(*session), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionRowWrites, ::testing::Values("embedded", "server"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace velmora::testing
