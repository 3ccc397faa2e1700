// PasswordReset (velmora.PasswordReset): "forgot password" for accounts with an e-mail address.
//
//   var reset = Server.CreateObject("velmora.PasswordReset");
//   reset.Ask();                  // POST field username: mails a one-time link if the account has an address
//   var name = reset.Check(key);  // the account's name while the link is good, else ""
//   var problem = reset.Complete(key);  // POST password, password2: "" when the password was set
//
// Ask answers nothing and behaves alike for every name, so that the page cannot tell which names
// exist: for an account with an address it stores the SHA-256 of a random key (never the key)
// with an end one hour later by the database clock, writes the audit row, and mails
// "<domain>/Reset.asp?key=<key>" with the installation's mail settings. A mail that cannot be sent
// ends that link (it is marked used), so a page still answers alike.
// Complete takes the link for good (the first of two posts wins), then sets the password through
// the panel's password change (the language editions too, with the audit row "password_reset"). A
// link that is unknown, used or past its hour answers kResetLinkMessage; typing mistakes answer
// their message and keep the link. Both write only on a POST.
// Failure: statement errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kResetLinkMessage[] = "此链接无效或已过期，请重新申请。";
inline constexpr const char* kAuditPasswordResetLink = "password_reset_link";
// Reset links mailed at most per account, and asked at most per client address, in an hour.
inline constexpr int64_t kLinksPerAccount = 3;
inline constexpr int64_t kLinksPerAddress = 10;
// Random bytes in a link's key (twice as many hexadecimal digits).
inline constexpr size_t kResetKeyBytes = 32;

// The SHA-256 of a link's key, as 64 lower-case hexadecimal digits.
std::string ResetKeyHash(std::string_view key);

class PasswordReset : public PageComponent {
 public:
  PasswordReset();

 private:
  void Ask();
  std::string Check(const std::string& key);
  std::string Complete(const std::string& key);
  // The account of a good link, else 0.
  int32_t LinkAccount(const std::string& key);
};

}  // namespace velmora
