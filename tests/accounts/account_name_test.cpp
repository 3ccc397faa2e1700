// Names and passwords of new accounts, and the search pattern of the account lists.
#include <gtest/gtest.h>

#include <string>

#include "accounts/account_list.h"
#include "accounts/account_name.h"
#include "accounts/password_rule.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

// A problem's message as text, so that failures print it; "(none)" for no problem.
std::string Said(const char* problem) { return problem ? problem : "(none)"; }

// The pairs sit on the limits: two characters pass and one fails, 20 pass and 21 fail. An edition
// ending such as _Eng has its own message and is found in either letter case, but only at the very
// end, so anna_Engx is accepted.
TEST(AccountName, Format) {
  const struct {
    std::string name;
    const char* problem;
  } cases[] = {
      {"anna", nullptr},
      {"Ab", nullptr},
      {"shop_2024", nullptr},
      {"abcdefghijklmnopqrst", nullptr},  // 20
      {"abcdefghijklmnopqrstu", kAccountNameFormatMessage},
      {"a", kAccountNameFormatMessage},
      {"", kAccountNameFormatMessage},
      {"1abc", kAccountNameFormatMessage},
      {"_abc", kAccountNameFormatMessage},
      {"ab cd", kAccountNameFormatMessage},
      {"ab-cd", kAccountNameFormatMessage},
      {"ab.cd", kAccountNameFormatMessage},
      {"../x", kAccountNameFormatMessage},
      {"ab/cd", kAccountNameFormatMessage},
      {"\xE5\xAE\x89\xE5\xA8\x9C", kAccountNameFormatMessage},  // Chinese letters
      {"ab\xC3\xA9", kAccountNameFormatMessage},
      {"anna_Eng", kAccountNameEditionMessage},
      {"anna_eng", kAccountNameEditionMessage},
      {"anna_BIG5", kAccountNameEditionMessage},
      {"anna_Kor", kAccountNameEditionMessage},
      {"anna_Jap", kAccountNameEditionMessage},
      {"anna_Engx", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Said turns both sides into strings, because EXPECT_EQ on two const char* would compare
    // addresses and not the text.
    EXPECT_EQ(Said(AccountNameFormatProblem(c.name)), Said(c.problem));
  }
}

// Six to 64 characters pass. In the length cases both entries are equal, so the length alone
// causes the refusal; "secret" against "Secret" shows that the repeat is compared with letter
// case.
TEST(PasswordRule, LengthAndRepeat) {
  const struct {
    std::string password;
    std::string repeated;
    const char* problem;
  } cases[] = {
      {"secret", "secret", nullptr},
      {"secre", "secre", kPasswordLengthMessage},
      {"", "", kPasswordLengthMessage},
      {std::string(64, 'x'), std::string(64, 'x'), nullptr},
      {std::string(65, 'x'), std::string(65, 'x'), kPasswordLengthMessage},
      {"secret", "Secret", kPasswordRepeatMessage},
      {"pass word;--", "pass word;--", nullptr},  // every character counts as typed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password + "/" + c.repeated);
    EXPECT_EQ(Said(NewPasswordProblem(c.password, c.repeated)), Said(c.problem));
  }
}

// The expected pattern is lower case, wrapped in "%", with a backslash before "_", "%" and the
// backslash itself. C++ doubles backslashes in literals, so "%\\_eng%" is the text %\_eng%.
// Unescaped, "_" would match any single character in LIKE.
TEST(AccountList, ContainsPatternTakesWildcardsLiterally) {
  const struct {
    std::string text;
    std::string pattern;
  } cases[] = {
      {"anna", "%anna%"}, {"ANNA", "%anna%"}, {"_Eng", "%\\_eng%"}, {"50%", "%50\\%%"}, {"a\\b", "%a\\\\b%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ContainsPattern(c.text), c.pattern);
  }
}

// Adds nothing to AccountsTest; it gives the database test a suite name of its own, apart from the
// plain tests above.
class AccountNameTaken : public AccountsTest {};

// Taken names compare without letter case, on the real database.
TEST_F(AccountNameTaken, IgnoresLetterCase) {
  // One stored name serves the whole table. "doras" is free because whole names are compared, and
  // "1dora" shows that AccountNameProblem reports format problems as well.
  AddMember({.name = "Dora"});
  const struct {
    std::string name;
    const char* problem;
  } cases[] = {
      {"Dora", kAccountNameTakenMessage},
      {"dora", kAccountNameTakenMessage},
      {"DORA", kAccountNameTakenMessage},
      {"doras", nullptr},
      {"1dora", kAccountNameFormatMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Said(AccountNameProblem(db(), c.name)), Said(c.problem));
  }
}

}  // namespace
}  // namespace velmora::testing
