// PasswordChange (velmora.PasswordChange): setting and resetting login passwords from the control
// panel. Stored passwords are salted slow hashes (platform/password_hash.h).
//
//   var pw = Server.CreateObject("velmora.PasswordChange");
//   var problem = pw.SetOwn();         // form oldpassword, password, password2; "" when changed
//   var problem = pw.SetFor(id);       // form password, password2: an account the caller manages
//   var fresh = pw.Reset(id);          // a new random password, to be shown once to the operator
//
// SetOwn changes the logged-in account's own password and needs the current one. SetFor and Reset
// act on another account, which the caller must be allowed to manage (account_access.h: the
// administrator any, an agent its own members); the caller's own password changes only through
// SetOwn. A password set for a member applies to its language editions too (member_editions.h),
// and every change writes its audit row (never the password). A refused caller goes to the error page and nothing changes; typing mistakes answer with
// their message. Every method runs only on a POST carrying the session's request token.
// Failure: statement errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <string>

#include "accounts/audit_log.h"
#include "framework/page_component.h"

namespace velmora {

inline constexpr char kOldPasswordMessage[] =
    "原密码不正确。";

// Random bytes in a reset password (twice as many hexadecimal digits).
inline constexpr size_t kResetPasswordBytes = 6;

// Stores the password's hash for the account and its language editions, with the audit row `entry`
// (its `after` is filled here), in one transaction on the page's connection.
void StorePassword(PageContext& page, int32_t account_id, const std::string& password, AuditEntry entry);

class PasswordChange : public PageComponent {
 public:
  PasswordChange();

 private:
  std::string SetOwn();
  std::string SetFor(const Variant& account_id);
  std::string Reset(const Variant& account_id);
  // The id when the caller may act on that other account; else 0 after refusing through ShowError.
  int32_t OtherAccount(const Variant& account_id);
  // Stores the hash for the account and its language editions, with the audit row `action`.
  void Store(int32_t account_id, const std::string& password, const char* action);
};

}  // namespace velmora
