// The audit log: one row in `audit_log` per state-changing action, written on the connection of the
// change inside the change's own transaction, so that an action and its row commit together or not
// at all. The program only ever adds rows; none is changed or deleted.
//
//   Transaction tx(db);
//   db.Execute("update member set m_lock=1 where id=?", {Variant(id)});
//   AuditEntry entry = PageAudit(page(), kAuditLock, id);   // actor, on whose behalf, client address
//   entry.before = "m_lock=0"; entry.after = "m_lock=1";
//   RecordAudit(db, entry);
//   tx.Commit();
//
// The time is the database clock's (getdate()). before and after describe the values the action
// changed (amounts as exact decimal text); a password is never written, only that it changed.
// Texts longer than their columns are cut at a character boundary.
// Failure: statement errors throw velmora::Error kDatabase (the caller's transaction rolls back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/page_context.h"
#include "platform/database/connection.h"

namespace velmora {

// Actions (`al_action`).
inline constexpr const char* kAuditLock = "lock";
inline constexpr const char* kAuditUnlock = "unlock";
inline constexpr const char* kAuditDelete = "delete";
inline constexpr const char* kAuditRestore = "restore";
inline constexpr const char* kAuditBackup = "backup";
inline constexpr const char* kAuditRenew = "renew";
inline constexpr const char* kAuditTerm = "term";
inline constexpr const char* kAuditPrice = "price";  // a member's yearly price
inline constexpr const char* kAuditPasswordChange = "password_change";
inline constexpr const char* kAuditPasswordSet = "password_set";
inline constexpr const char* kAuditPasswordReset = "password_reset";
inline constexpr const char* kAuditCreateAccount = "create_account";
inline constexpr const char* kAuditContact = "contact";
inline constexpr const char* kAuditAutoRenew = "autorenew";
inline constexpr const char* kAuditReminder = "reminder";
inline constexpr const char* kAuditLogin = "login";
inline constexpr const char* kAuditLoginFailed = "login_failed";
inline constexpr const char* kAuditBooking = "booking";
inline constexpr const char* kAuditDomain = "domain";
inline constexpr const char* kAuditGenerate = "generate";
inline constexpr const char* kAuditColumns = "columns";
inline constexpr const char* kAuditFileEdit = "file_edit";
inline constexpr const char* kAuditSettings = "settings";
inline constexpr const char* kAuditLoginAs = "login_as";
inline constexpr const char* kAuditLoginAsEnd = "login_as_end";
inline constexpr const char* kAuditContent = "content";  // a site's products, news, jobs, pages, downloads
inline constexpr const char* kAuditGuestbook = "guestbook";  // moderation of a site's guestbook

// The actor of actions the daily run takes by itself (no account).
inline constexpr int32_t kSystemActor = 0;

struct AuditEntry {
  int32_t actor = kSystemActor;  // the account that acted
  int32_t on_behalf_of = 0;      // the account acted for when the actor acts as another; 0: none
  std::string action;
  int32_t target = 0;            // the account acted on
  std::string before;
  std::string after;
  std::string client_address;
  std::string via;               // how the actor acted ("api key billing"), "" for the panel's pages
};

inline constexpr size_t kMaxAuditValueChars = 2000;

void RecordAudit(Connection& connection, const AuditEntry& entry);

// An entry for an action of this page's logged-in account: the actor is the session's "UserID"
// (or, when the session acts on another's behalf, "OperatorID" with "UserID" as on_behalf_of), the
// client address the request's REMOTE_ADDR, and `via` the session's "AuditVia" (set by the HTTP API
// and the command line for the session they build).
AuditEntry PageAudit(PageContext& page, std::string action, int32_t target);

}  // namespace velmora
