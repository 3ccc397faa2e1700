/*
 * Checks how passwords are stored and verified. New values are salted Argon2id hashes, while a
 * stored clear-text value is compared directly and, on a match, flagged so that the caller can
 * replace it with a hash.
 */
#include "platform/password_hash.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(PasswordHash, HashIsSaltedArgon2idAndVerifies) {
  const std::string password = "s3cret \u5BC6\u7801";
  const std::string a = HashPassword(password);
  const std::string b = HashPassword(password);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_TRUE(IsPasswordHash(a));

  PasswordCheck good = VerifyPassword(a, password);
  EXPECT_TRUE(good.ok);
  EXPECT_FALSE(good.needs_rehash);
  EXPECT_TRUE(VerifyPassword(b, password).ok);

  for (const std::string& wrong :
       {std::string("s3cret"), std::string("S3cret \u5BC6\u7801"), std::string()}) {
    SCOPED_TRACE(wrong);
    // A failed check never asks for a rehash, since a wrong password must not become the new
    // stored value.
    PasswordCheck bad = VerifyPassword(a, wrong);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.needs_rehash);
  }
}

TEST(PasswordHash, ClearTextStoredValueIsComparedAndFlaggedForUpgrade) {
  struct Case {
    const char* stored;
    // A std::string can carry a zero byte: the seven characters of "secret\0" must not equal the
    // six of "secret", as they would in a comparison that stops at zero.
    std::string password;
    bool ok;
  };
  const Case cases[] = {
      {"secret", "secret", true},
      {"secret", "Secret", false},
      {"secret", "secre", false},    // prefix
      {"secret", "secret1", false},  // longer
      {"secret", std::string("secret\0", 7), false},
      {"", "x", false},
      {"$argon2id$broken", "$argon2id$broken", false},  // looks like a hash, is not one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.password);
    const PasswordCheck check = VerifyPassword(c.stored, c.password);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.needs_rehash, c.ok);
  }
  EXPECT_FALSE(IsPasswordHash("secret"));
}

TEST(PasswordHash, UpgradedValueVerifiesAgainstTheSamePassword) {
  const PasswordCheck old = VerifyPassword("letmein", "letmein");
  ASSERT_TRUE(old.needs_rehash);
  const std::string upgraded = HashPassword("letmein");
  EXPECT_TRUE(VerifyPassword(upgraded, "letmein").ok);
  EXPECT_FALSE(VerifyPassword(upgraded, "letmein").needs_rehash);
  EXPECT_FALSE(VerifyPassword(upgraded, upgraded).ok);  // the stored hash is not a password
}

}  // namespace
}  // namespace velmora
