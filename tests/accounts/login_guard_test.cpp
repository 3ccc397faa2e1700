// Slowing down password guessing: failed logins counted per name and address together, per address
// and per name in the database, with a delay that doubles past the free tries, measured by the
// database clock; nobody else's failures delay the right password from an address that has not
// failed.
#include <gtest/gtest.h>

#include <string>

#include "accounts/login_guard.h"
#include "platform/host/raw_request.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

constexpr const char* kOwner = "10.0.0.5";
constexpr const char* kStranger = "203.0.113.66";

class LoginGuardTest : public AccountsTest {
 protected:
  // One call of the guard on a login page of its own, from `address`, as the page makes it.
  Variant Guard(const std::string& method, const std::string& name, const std::string& address = kStranger) {
    RawRequest raw;
    raw.method = "POST";
    raw.path = "/Login.asp";
    raw.body = "username=" + name;
    raw.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Host", "localhost"}};
    raw.remote_addr = address;
    auto page = inst_.host().BeginPage(raw, inst_.host().NewSession());
    return Call(*page->CreateObject("velmora.login_guard"), method, {Variant(name)});
  }
  int Wait(const std::string& name, const std::string& address = kStranger) {
    return Guard("WaitSeconds", name, address).ToLong();
  }
  void Fail(const std::string& name, int times = 1, const std::string& address = kStranger) {
    for (int i = 0; i < times; ++i) Guard("Failed", name, address);
  }
  // Moves every recorded failure `seconds` into the past.
  void Age(int seconds) {
    db().Execute("update login_failure set last_failure=?",
                 {Variant(DateTime::FromSeconds(
                     db().Scalar("select getdate()").ToDate().seconds() - seconds))});
  }
};

TEST(LoginGuardDelay, DoublesPastTheFreeTriesUpToAQuarterOfAnHour) {
  struct Case {
    int64_t failures, free_tries, seconds;
  } cases[] = {{0, 5, 0}, {4, 5, 0}, {5, 5, 1}, {6, 5, 2}, {9, 5, 16}, {14, 5, 512}, {15, 5, 900},
               {1000, 5, 900}, {19, 20, 0}, {20, 20, 1}, {0, 1, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.failures) + " failures, " + std::to_string(c.free_tries) + " free");
    EXPECT_EQ(login_guard::DelaySeconds(c.failures, c.free_tries), c.seconds);
  }
}

// The delays are seconds of the database clock, which may tick between a failure and the check:
// each bound below leaves room for a few seconds of a slow machine.
TEST_F(LoginGuardTest, ANameWaitsFromTheAddressThatFailedUntilItsNextLoginThere) {
  Fail("Anna", 4);
  EXPECT_EQ(Wait("anna"), 0) << "four failures are free";
  Fail("anna", 4);
  EXPECT_EQ(Count("select failures from login_failure where k=?", {Variant(std::string("pair:") + kStranger + " anna")}),
            8)
      << "names compare without case";
  EXPECT_GE(Wait("ANNA"), 4) << "the eighth failure asks for 8 seconds";
  EXPECT_LE(Wait("anna"), 8);
  EXPECT_EQ(Wait("bob"), 0) << "another name is not slowed down";
  Age(8);
  EXPECT_EQ(Wait("anna"), 0) << "the delay has passed";
  Fail("anna");
  EXPECT_GE(Wait("anna"), 12) << "and the next failure doubles it";

  Guard("Succeeded", "Anna");
  EXPECT_EQ(Wait("anna"), 0);
  EXPECT_EQ(Count("select count(*) from login_failure where k like 'pair:%'"), 0);
}

// Nobody can keep an account's owner out: failures of the name from elsewhere, fast or one every
// quarter of an hour, never delay the owner's address.
TEST_F(LoginGuardTest, FailuresFromAnotherAddressNeverDelayTheOwner) {
  Fail("admin", 18);
  EXPECT_GE(Wait("admin"), 60) << "the guessing address waits";
  EXPECT_EQ(Wait("admin", kOwner), 0) << "the owner's address does not";
  for (int quarter = 0; quarter < 4; ++quarter) {
    Age(15 * 60);
    Fail("admin");
    EXPECT_EQ(Wait("admin", kOwner), 0) << "after " << quarter + 1 << " slow tries";
  }
  // The owner's own mistypings count for the owner's address only.
  Fail("admin", 5, kOwner);
  EXPECT_GE(Wait("admin", kOwner), 1);
  Guard("Succeeded", "admin", kOwner);
  EXPECT_EQ(Wait("admin", kOwner), 0);
  EXPECT_GE(Wait("admin"), 1) << "a login elsewhere does not clear the guessing address's delay";
}

// A guessing spread over many addresses, each within its free tries: the addresses that failed lose
// their free tries; an address that has not failed still goes through at once.
TEST_F(LoginGuardTest, AGuessingFromManyAddressesSlowsOnlyTheAddressesThatFailed) {
  const int addresses = static_cast<int>(login_guard::kNameFailuresUnderAttack);
  for (int i = 0; i < addresses; ++i) Fail("admin", 1, "198.51.100." + std::to_string(i));
  Fail("admin", 1, "198.51.100.0");
  EXPECT_GE(Wait("admin", "198.51.100.0"), 1) << "the second failure of one address asks for 2 seconds";
  EXPECT_EQ(Wait("admin", kOwner), 0) << "an address that has not failed";
  EXPECT_EQ(Wait("bob", "198.51.100.0"), 0) << "another name";

  Age(static_cast<int>(login_guard::kNameQuietSeconds) + 60);
  Fail("admin", 1, "198.51.100.1");
  EXPECT_EQ(Wait("admin", "198.51.100.1"), 0) << "a name quiet for a quarter of an hour counts anew";
}

TEST_F(LoginGuardTest, OneAddressTryingManyNamesWaitsToo) {
  for (int i = 0; i < 24; ++i) Fail("user" + std::to_string(i));
  EXPECT_GE(Wait("somebody"), 4) << "the 24th failure of one address asks for 16 seconds";
  EXPECT_EQ(Wait("somebody", kOwner), 0) << "another address";
  Age(3600);
  EXPECT_EQ(Wait("somebody"), 0);
  Fail("somebody");
  EXPECT_EQ(Wait("other"), 0) << "an address whose delay passed long ago counts anew";
}

TEST_F(LoginGuardTest, LongNamesAndStaleRowsStayWithinTheTable) {
  const std::string long_name(5000, 'x');
  Fail(long_name, 6);
  EXPECT_GE(Wait(long_name), 1) << "a name longer than any account's is counted, cut to fit the key";
  Age(2 * 24 * 3600);
  Fail("anna");
  EXPECT_EQ(Count("select count(*) from login_failure"), 3) << "rows quiet for more than a day are gone";
}

}  // namespace
}  // namespace velmora::testing
