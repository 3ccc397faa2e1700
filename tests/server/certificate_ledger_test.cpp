// The certificate orders' lease and states in the installation's database, as two hosts on one
// database see them: one holder at a time, a lease past its expiry is taken over, states are rows.
#include <thread>

#include "server/certificates/certificate_ledger.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

using CertificateLedgerTest = DemoServer;

TEST_F(CertificateLedgerTest, OneHostAtATimeHoldsANameAndAnExpiredLeaseIsTakenOver) {
  Installation installation = Installation::Load(root() / "velmora.conf");
  CertificateLedger one(installation, "web1:100");
  CertificateLedger two(installation, "web2:200");
  EXPECT_TRUE(one.TakeLease("shop.example.test", std::chrono::seconds(600)));
  EXPECT_FALSE(two.TakeLease("shop.example.test", std::chrono::seconds(600)));
  EXPECT_FALSE(one.TakeLease("shop.example.test", std::chrono::seconds(600)));  // held, by anyone
  EXPECT_TRUE(two.TakeLease("other.example.test", std::chrono::seconds(600)));
  two.GiveBack("shop.example.test");  // not its lease: nothing changes
  EXPECT_FALSE(two.TakeLease("shop.example.test", std::chrono::seconds(600)));
  one.GiveBack("shop.example.test");
  EXPECT_TRUE(two.TakeLease("shop.example.test", std::chrono::seconds(1)));
  // A holder that died: its lease ends by the database's clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_TRUE(one.TakeLease("shop.example.test", std::chrono::seconds(600)));
  EXPECT_EQ(OpenDb()->Scalar("select holder from certificate_lease where c_name='shop.example.test'").TextOrEmpty(),
            "web1:100");

  one.Write({"shop.example.test", "pending", 0, "", 0});
  two.Write({"shop.example.test", "valid", 1900000000, "", 0});
  auto db = OpenDb();
  QueryResult rows = db->Select("select c_state, c_valid_until, c_error from certificate_state");
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0][0].TextOrEmpty(), "valid");
  EXPECT_EQ(rows.rows[0][1].ToDate().ToSqlText(), "2030-03-17 17:46:40");
}

}  // namespace
}  // namespace velmora::testing
