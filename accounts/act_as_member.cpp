/*
 * Swaps the identity held in the session between an operator and a member, so that later requests
 * run as the member until the operator returns. Begin checks the caller and the member, writes the
 * audit row, then saves four session values and overwrites them; End reverses this from the saved
 * copies. The session is the only state the two share, and a positive "OperatorID" in it marks
 * that a swap is in force.
 */
#include "accounts/act_as_member.h"

#include "accounts/account_access.h"
#include "accounts/audit_log.h"
#include "framework/audit_row.h"
#include "framework/request_guards.h"

namespace velmora {
namespace {

// Paired by position with kKeptKeys: entry i here is saved under entry i there, so both arrays
// need the same length and order.
constexpr const char* kOwnKeys[] = {"UserID", "UserName", "UserCode", "WebSiteID"};
constexpr const char* kKeptKeys[] = {"OperatorID", "OperatorName", "OperatorCode", "OperatorSite"};

}  // namespace

ActAsMember::ActAsMember() : PageComponent("ActAsMember") {
  AddMethod("Begin", [this](Args& args) { return Variant(Begin(Arg(args, 0))); });
  AddMethod("End", [this](Args&) { return Variant(End()); });
}

std::string ActAsMember::Begin(const Variant& member_id) {
  Session& session = *page().session;
  const Caller caller = CallerOf(session);
  if (caller.id <= 0 || !IsLoggedIn(session)) {
    ShowError(kNotLoggedInMessage);
    return "";
  }
  // A second Begin would copy the member's values over the kept ones, and the operator's own
  // identity could no longer be restored.
  if (AccountIdOf(session.Get("OperatorID")) > 0) return kActAsAlreadyMessage;
  const int32_t id = AccountIdOf(member_id);
  Connection& db = *page().connection;
  QueryResult member = db.Select("select m_name, m_level from member where id=?", {Variant(id)});
  // The empty test stands before the level test because rows[0] exists only when the member was
  // found.
  if (caller.level < 2 || id == caller.id || member.rows.empty() || member.rows[0][1].ToLong() >= 2 ||
      !MayActOn(db, caller, id)) {
    return kActAsRefusedMessage;
  }
  Variant site = db.Scalar("select id from website where m_id=?", {Variant(id)});
  // "OperatorID" is not set yet, so the member acted for is filled in by hand below.
  AuditEntry entry = PageAudit(page(), kAuditLoginAs, id);
  entry.on_behalf_of = id;
  RecordAudit(db, entry);
  // Copying comes before the four Set calls below, which overwrite the source values.
  for (size_t i = 0; i < std::size(kOwnKeys); ++i) session.Set(kKeptKeys[i], session.Get(kOwnKeys[i]));
  session.Set("UserID", Variant(id));
  session.Set("UserName", member.rows[0][0]);
  session.Set("UserCode", Variant(static_cast<int16_t>(member.rows[0][1].ToLong())));
  // A member without a website row gets 0, so the operator's own site id does not linger in the
  // session.
  session.Set("WebSiteID", site.IsEmptyOrNull() ? Variant(int32_t{0}) : site);
  return "";
}

std::string ActAsMember::End() {
  Session& session = *page().session;
  if (AccountIdOf(session.Get("OperatorID")) <= 0) return kActAsNotActingMessage;
  // Written before the loop, while "UserID" still names the member and "OperatorID" is still set.
  RecordAudit(*page().connection, PageAudit(page(), kAuditLoginAsEnd, AccountIdOf(session.Get("UserID"))));
  for (size_t i = 0; i < std::size(kOwnKeys); ++i) {
    session.Set(kOwnKeys[i], session.Get(kKeptKeys[i]));
    // With "OperatorID" gone, a repeated End is refused and a new Begin is accepted.
    session.Remove(kKeptKeys[i]);
  }
  return "";
}

}  // namespace velmora
