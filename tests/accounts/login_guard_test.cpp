// Slowing down password guessing: failed logins counted per name and per address in the database,
// with a delay that doubles past the free tries, measured by the database clock.
#include <gtest/gtest.h>

#include <string>

#include "accounts/login_guard.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

class LoginGuardTest : public AccountsTest {
 protected:
  // One call of the guard on a login page of its own, as the page makes it.
  Variant Guard(const std::string& method, const std::string& name) {
    auto page = inst_.BeginPage("/Login.asp", inst_.host().NewSession(), "username=" + name);
    return Call(*page->CreateObject("velmora.login_guard"), method, {Variant(name)});
  }
  int Wait(const std::string& name) { return Guard("WaitSeconds", name).ToLong(); }
  void Fail(const std::string& name, int times = 1) {
    for (int i = 0; i < times; ++i) Guard("Failed", name);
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
               {1000, 5, 900}, {19, 20, 0}, {20, 20, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.failures) + " failures, " + std::to_string(c.free_tries) + " free");
    EXPECT_EQ(login_guard::DelaySeconds(c.failures, c.free_tries), c.seconds);
  }
}

// The delays are seconds of the database clock, which may tick between a failure and the check:
// each bound below leaves room for a few seconds of a slow machine.
TEST_F(LoginGuardTest, ANameWaitsAfterItsFreeTriesUntilItsNextLogin) {
  Fail("Anna", 4);
  EXPECT_EQ(Wait("anna"), 0) << "four failures are free";
  Fail("anna", 4);
  EXPECT_EQ(Count("select failures from login_failure where k='name:anna'"), 8) << "names compare without case";
  EXPECT_GE(Wait("ANNA"), 4) << "the eighth failure asks for 8 seconds";
  EXPECT_LE(Wait("anna"), 8);
  EXPECT_EQ(Wait("bob"), 0) << "another name is not slowed down";
  Age(8);
  EXPECT_EQ(Wait("anna"), 0) << "the delay has passed";
  Fail("anna");
  EXPECT_GE(Wait("anna"), 12) << "and the next failure doubles it";

  Guard("Succeeded", "Anna");
  EXPECT_EQ(Wait("anna"), 0);
  EXPECT_EQ(Count("select count(*) from login_failure where k='name:anna'"), 0);
}

TEST_F(LoginGuardTest, OneAddressTryingManyNamesWaitsToo) {
  for (int i = 0; i < 24; ++i) Fail("user" + std::to_string(i));
  EXPECT_GE(Wait("somebody"), 4) << "the 24th failure of one address asks for 16 seconds";
  Age(3600);
  EXPECT_EQ(Wait("somebody"), 0);
  Fail("somebody");
  EXPECT_EQ(Wait("other"), 0) << "an address whose delay passed long ago counts anew";
}

}  // namespace
}  // namespace velmora::testing
