/*
 * Checks length before the repeat, so a password wrong in both ways gets the length message.
 */
#include "accounts/password_rule.h"

namespace velmora {

const char* NewPasswordProblem(std::string_view password, std::string_view repeated) {
  if (password.size() < kShortestPassword || password.size() > kLongestPassword) return kPasswordLengthMessage;
  if (password != repeated) return kPasswordRepeatMessage;
  return nullptr;
}

}  // namespace velmora
