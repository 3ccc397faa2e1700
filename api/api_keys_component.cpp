/*
 * Gives the panel's scripts three methods over the key store. Each one takes the caller from the
 * session, turns away levels below 2, and lets level 6 and up reach beyond its own keys when
 * listing and revoking. Create reports a refused value through problem_, which the script reads
 * afterwards as Problem.
 */
#include "api/api_keys_component.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "api/api_key_store.h"
#include "framework/request_guards.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/component/dispatch.h"

namespace velmora {

ApiKeys::ApiKeys() : PageComponent("ApiKeys") {
  AddMethod("Create", [this](Args&) -> Variant {
    // Cleared first so that a reason left by an earlier Create on this object does not outlive it.
    problem_.clear();
    const Caller caller = CallerOf(*page().session);
    if (caller.level < 2) {
      ShowError(kNoAccessMessage);
      return Variant(std::string());
    }
    Connection& db = *page().connection;
    const std::string name = SafeForm("name").value_or("");
    try {
      NewKey made = CreateApiKey(db, caller.id, name, SafeForm("addresses").value_or(""),
                                 SafeForm("expires").value_or(""));
      Transaction tx(db);
      AuditEntry entry = PageAudit(page(), "api_key_create", caller.id);
      entry.after = "key " + std::to_string(made.id) + " " + name;
      RecordAudit(db, entry);
      tx.Commit();
      return Variant(made.secret);
    } catch (const Error& e) {
      // Only refused values, such as a malformed address, become Problem; a database error goes on
      // to the page.
      if (e.number() != err::kInvalidProcedureCall) throw;
      problem_ = e.description();
      return Variant(std::string());
    }
  });
  AddMethod("Revoke", [this](Args& args) -> Variant {
    const Caller caller = CallerOf(*page().session);
    if (caller.level < 2) {
      ShowError(kNoAccessMessage);
      return Variant(false);
    }
    Connection& db = *page().connection;
    const int32_t id = Arg(args, 0).ToLong();
    // The revocation and its audit row are committed together, and a call that revoked nothing
    // writes no row.
    Transaction tx(db);
    const bool revoked = RevokeApiKey(db, id, caller.level >= 6 ? 0 : caller.id);
    if (revoked) {
      AuditEntry entry = PageAudit(page(), "api_key_revoke", caller.id);
      entry.after = "key " + std::to_string(id);
      RecordAudit(db, entry);
    }
    tx.Commit();
    return Variant(revoked);
  });
  AddMethod("List", [this](Args&) -> Variant {
    const Caller caller = CallerOf(*page().session);
    if (caller.level < 2) {
      ShowError(kNoAccessMessage);
      return Variant();
    }
    auto rs = page().server->CreateRecordset();
    // Both conditions hold exactly one placeholder, so one parameter list serves them: 0 with "id
    // > ?" selects all positive ids, the caller's id with "ak_owner = ?" its own keys.
    rs->Open(std::string("select id, ak_owner, ak_name, ak_addresses, ak_expires, ak_created, ak_revoked, ak_last_used "
                         "from api_key") +
                 (caller.level >= 6 ? " where id > ?" : " where ak_owner = ?") + " order by id",
             *page().connection, CursorType::kKeyset, LockType::kReadOnly,
             {Variant(caller.level >= 6 ? 0 : caller.id)});
    return Variant(std::static_pointer_cast<Dispatch>(rs));
  });
}

Variant ApiKeys::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Problem")) return Variant(problem_);
  return PageComponent::GetProperty(name);
}

}  // namespace velmora
