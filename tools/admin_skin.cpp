/*
 * Writes the skin number posted in "mr" to the pifu columns of member and web_admin, for one
 * member's rows or for the whole of web_admin. Both public methods let PostedSkin settle the
 * number and MayChangeSkin the right, and leave without writing when either says no. The two
 * updates and the audit row then share one transaction, so they are committed together.
 */
#include "tools/admin_skin.h"

#include "accounts/audit_log.h"

#include <optional>

#include "framework/request_guards.h"
#include "platform/database/recordset.h"
#include "platform/host/server.h"

namespace velmora {
namespace {

// The posted skin, when it is numerically 1, 2 or 3.
std::optional<int16_t> PostedSkin() {
  std::optional<std::string> mr = SafeForm("mr");
  if (!mr) return std::nullopt;
  Variant value(*mr);
  if (!value.IsNumeric()) return std::nullopt;
  // The comparison runs on the double, so a posted 2.5 matches none of the three and is refused
  // instead of being cut to 2.
  double number = value.ToDouble();
  for (int16_t skin : {1, 2, 3}) {
    if (number == skin) return skin;
  }
  return std::nullopt;
}

// Refuses (through the error page) a skin change that the session may not make: a member changes its
// own skin only, the administrator any member's and, alone, every administration row.
bool MayChangeSkin(const Session& session, const std::string& user_name, bool every_row) {
  if (!IsLoggedIn(session)) {
    ShowError(kNotLoggedInMessage);
    return false;
  }
  // Level 6 and above passes before names are compared. Below it, every_row alone is enough for a
  // refusal, even for the session's own name.
  if (SessionUserLevel(session) >= 6) return true;
  if (every_row || session.Get("UserName").TextOrEmpty() != user_name) {
    ShowError(kLevelTooLowMessage);
    return false;
  }
  return true;
}

}  // namespace

admin_skin::admin_skin() : PageComponent("admin_skin") {
  AddMethod("skinsql", [this](Args& args) {
    skinsql(Arg(args, 0).ToText());
    return Variant();
  });
  AddMethod("skinaccess", [this](Args& args) {
    skinaccess(Arg(args, 0).ToText());
    return Variant();
  });
}

void admin_skin::skinsql(const std::string& user_name) {
  if (!PostedSkin() || !MayChangeSkin(*page().session, user_name, false)) return;
  Connection& connection = *page().connection;
  Variant member_id;
  {
    std::shared_ptr<Recordset> member = page().server->CreateRecordset();
    member->Open("select * from member where m_name=?", connection, CursorType::kKeyset, LockType::kReadOnly,
                 {Variant(user_name)});
    // An unknown name leaves before the transaction starts, so neither an update nor an audit row
    // is made.
    if (member->Eof()) return;
    member_id = member->Field("id");
  }
  std::optional<int16_t> skin = PostedSkin();
  if (!skin) return;
  Transaction transaction(connection);
  connection.Execute("update web_admin set pifu=? where m_id=?", {Variant(*skin), member_id});
  connection.Execute("update member set pifu=? where m_name=?", {Variant(*skin), Variant(user_name)});
  AuditEntry entry = PageAudit(page(), kAuditSettings, static_cast<int32_t>(member_id.ToLong()));
  entry.after = "skin=" + std::to_string(*skin);
  RecordAudit(connection, entry);
  transaction.Commit();
}

void admin_skin::skinaccess(const std::string& user_name) {
  static constexpr const char* kAllAdminRows[] = {
      "update web_admin set pifu=1 where id<>-1",
      "update web_admin set pifu=2 where id<>-1",
      "update web_admin set pifu=3 where id<>-1",
  };
  std::optional<int16_t> skin = PostedSkin();
  if (!skin || !MayChangeSkin(*page().session, user_name, true)) return;
  Connection& connection = *page().connection;
  Transaction transaction(connection);
  connection.Execute("update member set pifu=? where m_name=?", {Variant(*skin), Variant(user_name)});
  // PostedSkin yields 1 to 3, so the index runs from 0 to 2: skin 3 takes entry 2, which sets
  // pifu=3. The entries must stay in that order.
  connection.Execute(kAllAdminRows[*skin - 1]);
  AuditEntry entry = PageAudit(page(), kAuditSettings, 0);
  entry.after = "skin of every site=" + std::to_string(*skin);
  RecordAudit(connection, entry);
  transaction.Commit();
}

}  // namespace velmora
