// Host and port of a PostgreSQL installation in every form conn.asp's server may take.
#include "backup/postgres_address.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace velmora {
namespace {

// The table holds host and port as they must come out: brackets, blanks and a URL's login are
// gone. A bare IPv6 address such as ::1 stays whole, its last colon not taken for the start of a
// port.
TEST(PostgresAddress, EveryFormOfTheServerGivesHostAndPort) {
  struct Case {
    const char* server;
    const char* host;
    // Empty when the server names no port; no default is filled in.
    const char* port;
  } cases[] = {
      {"db.example", "db.example", ""},
      {"db.example,5433", "db.example", "5433"},  // the form --init-demo --database writes
      {" db.example , 5433 ", "db.example", "5433"},
      {"db.example:5433", "db.example", "5433"},
      {"127.0.0.1,6543", "127.0.0.1", "6543"},
      {"[2001:db8::1]:5433", "2001:db8::1", "5433"},
      {"[2001:db8::1],5433", "2001:db8::1", "5433"},
      {"[::1]", "::1", ""},
      {"::1", "::1", ""},
      {"/run/postgresql", "/run/postgresql", ""},
      {"/run/postgresql,5433", "/run/postgresql", "5433"},
      {"/run/postgresql:5433", "/run/postgresql", "5433"},
      {"postgresql://velmora:pw@db.example:5433/velmora", "db.example", "5433"},
      {"postgres://velmora@db.example/velmora", "db.example", ""},
      {"postgresql://velmora:pw@[::1]:5433/velmora", "::1", "5433"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    // The fields are server, database, user and password. The URLs in the table name the same
    // database as the settings, so one check fits all rows.
    PostgresAddress a = ParsePostgresAddress({c.server, "velmora", "velmora", "secret"});
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.database, "velmora");
  }
}

TEST(PostgresAddress, AUrlNamesItsOwnLoginAndDatabase) {
  // What the URL names wins over the three settings beside it, and its password is
  // percent-decoded: p%40ss becomes p@ss.
  PostgresAddress a = ParsePostgresAddress({"postgresql://owner:p%40ss@db:5433/shop", "velmora", "u", "secret"});
  EXPECT_EQ(a.user, "owner");
  EXPECT_EQ(a.password, "p@ss");
  EXPECT_EQ(a.database, "shop");
  PostgresAddress b = ParsePostgresAddress({"db,5433", "velmora", "u", "secret"});
  EXPECT_EQ(b.user, "u");
  EXPECT_EQ(b.password, "secret");
}

TEST(PostgresAddress, APortThatIsNoNumberAndAMissingHostAreRefused) {
  // The ports fail as no number, as zero, as above 65535 and as negative; the rest lack a host or
  // a closing bracket, or have text between bracket and port.
  for (const char* server : {"db,54x", "db:0", "db,70000", "db,-1", ",5432", "[::1", "[::1]x5432", ""}) {
    SCOPED_TRACE(server);
    try {
      ParsePostgresAddress({server, "velmora", "u", "secret"});
      // Records the failure without leaving the loop, so the remaining servers are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kDatabase);
      // The error text must not give away the password that was passed in.
      EXPECT_EQ(e.description().find("secret"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velmora
