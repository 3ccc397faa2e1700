// The demo installed on a PostgreSQL database (--init-demo DIR --database URL) and served over HTTP.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/database/connection.h"
#include "platform/error.h"
#include "platform/money.h"
#include "tests/server/demo_server.h"
#include "tests/support/postgres_server.h"

namespace velmora::testing {
namespace {

TEST(DemoOnPostgres, InstallsTheDemoOnTheServerAndServesTheMobileHomePage) {
  PostgresServer* pg = PostgresServer::Get();
  if (pg == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
  const std::string database = pg->NewEmptyDatabase();
  const std::filesystem::path dir = MakeTempDir("velmora-demo-pg");
  const std::filesystem::path root = dir / "inst";
  InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", root, {}, pg->Url(database));

  // conn.asp names the server; it holds the password, so only its owner reads it.
  const std::string conn = ReadAll(root / "www" / "conn.asp");
  EXPECT_NE(conn.find("Const strSQLServer=\"" + pg->admin().server + "\""), std::string::npos) << conn;
  EXPECT_NE(conn.find("Const strSQLDataBase=\"" + database + "\""), std::string::npos) << conn;
  struct stat st;
  ASSERT_EQ(::stat((root / "www" / "conn.asp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(root / "data" / "velmora.db")) << "no embedded database is left";

  // The seed's rows with exact amounts and hashed passwords.
  Connection db(DatabaseConfig{});
  db.Open(pg->ConnectionString(database));
  EXPECT_EQ(db.Scalar("select count(*) from member"), Variant(int32_t{6}));
  EXPECT_EQ(db.Scalar("select m_money from member where m_name='anna'"), Variant(Money::FromWhole(500)));
  EXPECT_EQ(db.Scalar("select count(*) from member where m_password like '%123'"), Variant(int32_t{0}));
  const int64_t counter = db.Scalar("select counter from wap_setting where userid=3").ToLong();
  // New rows are numbered after the seeded ones.
  db.Execute("insert into web_admin (m_id) values (1)");
  EXPECT_GT(db.Scalar("select max(id) from web_admin").ToLong(), 0);

  // A second demo on the same database is refused and changes nothing.
  EXPECT_THROW(InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir / "second", {}, pg->Url(database)),
               Error);
  EXPECT_EQ(db.Scalar("select count(*) from member"), Variant(int32_t{6}));

  Installation installation = Installation::Load(root / "velmora.conf");
  installation.library_dir = std::filesystem::path(VELMORA_BINARY_DIR) / "lib";
  RequestLog log(dir / "server.log");
  HttpServer server(installation, log, {.threads = 4, .page_program = PageProgram()});
  const int port = server.Bind({"127.0.0.1", 0});
  server.ServeInBackground();
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto res = client.Get("/wap/index.asp?userid=3&username=anna&siteid=1", {{"Accept", "text/vnd.wap.wml"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_NE(res->body.find("<wml>"), std::string::npos) << res->body;
  EXPECT_NE(res->body.find("<p>访问量：" + std::to_string(counter + 1) + "</p>"), std::string::npos) << res->body;
  server.Stop();  // writes the visits it keeps
  EXPECT_EQ(db.Scalar("select counter from wap_setting where userid=3").ToLong(), counter + 1)
      << "the visit was counted in the server database";
  db.Close();
  pg->DropDatabase(database);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmora::testing
