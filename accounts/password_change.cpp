/*
 * Three ways of setting a member's password share one write path. SetOwn proves the caller through
 * the old password, while SetFor and Reset first put the given id through OtherAccount. Store then
 * adds the page's audit entry and hands over to StorePassword, a free function, so that the
 * mailed-link reset can use it with an entry of its own. An empty answer from SetOwn or SetFor
 * stands for success and also follows a refusal through ShowError.
 */
#include "accounts/password_change.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "accounts/member_editions.h"
#include "accounts/password_rule.h"
#include "framework/request_guards.h"
#include "platform/error.h"
#include "platform/password_hash.h"
#include "platform/random_text.h"

namespace velmora {

namespace {

// A field missing from the form reads as "", which the length rule then refuses.
std::string Posted(std::string_view name) { return CurrentPage().request->Form().Item(name).value_or(""); }

}  // namespace

PasswordChange::PasswordChange() : PageComponent("PasswordChange") {
  AddMethod("SetOwn", [this](Args&) { return Variant(SetOwn()); });
  AddMethod("SetFor", [this](Args& a) { return Variant(SetFor(Arg(a, 0))); });
  AddMethod("Reset", [this](Args& a) { return Variant(Reset(Arg(a, 0))); });
}

void PasswordChange::Store(int32_t account_id, const std::string& password, const char* action) {
  StorePassword(page(), account_id, password, PageAudit(page(), action, account_id));
}

void StorePassword(PageContext& page, int32_t account_id, const std::string& password, AuditEntry entry) {
  Connection& db = *page.connection;
  // The slow hash is computed before the transaction opens, so no rows stay locked meanwhile; the
  // same text serves the editions too.
  const Variant hash(HashPassword(password));
  Transaction transaction(db);
  db.Execute("update member set m_password=? where id=?", {hash, Variant(account_id)});
  // A member's language editions log in with the member's password.
  std::string editions;
  for (const EditionAccount& edition : EditionsOf(db, account_id)) {
    db.Execute("update member set m_password=? where id=?", {hash, Variant(edition.id)});
    editions += " " + edition.name;
  }
  entry.after = editions.empty() ? "password changed" : "password changed, also for" + editions;
  RecordAudit(db, entry);
  transaction.Commit();
}

std::string PasswordChange::SetOwn() {
  PageContext& pc = page();
  const Caller caller = CallerOf(*pc.session);
  if (caller.id <= 0) {
    ShowError(kNotLoggedInMessage);
    return "";
  }
  const std::string password = Posted("password");
  // Typing mistakes are answered before the stored hash is read and the slow verification runs.
  if (const char* problem = NewPasswordProblem(password, Posted("password2"))) return problem;
  Variant stored = pc.connection->Scalar("select m_password from member where id=?", {Variant(caller.id)});
  if (stored.IsEmptyOrNull() || !VerifyPassword(stored.TextOrEmpty(), Posted("oldpassword")).ok) {
    return kOldPasswordMessage;
  }
  Store(caller.id, password, kAuditPasswordChange);
  return "";
}

int32_t PasswordChange::OtherAccount(const Variant& account_id) {
  PageContext& pc = page();
  const Caller caller = CallerOf(*pc.session);
  int32_t id = 0;
  try {
    // Null, empty or non-numeric ids become 0 and are refused below.
    id = account_id.IsEmptyOrNull() ? 0 : static_cast<int32_t>(account_id.ToLong());
  } catch (const Error&) {
    id = 0;
  }
  // The caller's own password needs the old one (SetOwn); nobody sets it from here.
  if (id <= 0 || id == caller.id || !MayActOn(*pc.connection, caller, id) ||
      pc.connection->Scalar("select count(*) from member where id=?", {Variant(id)}).ToLong() == 0) {
    // A nonexistent account gets the same answer as a forbidden one.
    ShowError(kNoAccessMessage);
    return 0;
  }
  return id;
}

std::string PasswordChange::SetFor(const Variant& account_id) {
  const int32_t id = OtherAccount(account_id);
  if (id == 0) return "";
  const std::string password = Posted("password");
  if (const char* problem = NewPasswordProblem(password, Posted("password2"))) return problem;
  Store(id, password, kAuditPasswordSet);
  return "";
}

std::string PasswordChange::Reset(const Variant& account_id) {
  const int32_t id = OtherAccount(account_id);
  if (id == 0) return "";
  // 6 bytes give 12 hexadecimal digits, inside the 6 to 64 allowed, so NewPasswordProblem is not
  // asked.
  std::string password = RandomHex(kResetPasswordBytes);
  Store(id, password, kAuditPasswordReset);
  return password;
}

}  // namespace velmora
