#include "framework/audit_row.h"

#include <exception>

#include "framework/session_actor.h"

namespace velmora {
void RecordPageAuditRow(PageContext& page, std::string_view action, int32_t target, std::string_view after) {
  int32_t actor = 0;
  int32_t behalf = 0;
  if (page.session != nullptr) {
    const SessionActor who = ActorOf(*page.session);
    actor = who.actor;
    behalf = who.on_behalf_of;
  }
  const std::string address = page.request != nullptr ? page.request->ServerVariable("REMOTE_ADDR") : std::string();
  // How the actor acted when not through the panel's pages ("api key NAME", "command line").
  const std::string via = page.session != nullptr ? page.session->Get("AuditVia").TextOrEmpty() : std::string();
  page.connection->Execute(
      "insert into audit_log (al_time, al_actor, al_behalf, al_action, al_target, al_before, al_after, al_addr, "
      "al_via) values (getdate(), ?, ?, ?, ?, '', ?, ?, ?)",
      {Variant(actor), Variant(behalf), Variant(std::string(action)), Variant(target),
       Variant(std::string(after.substr(0, 1000))), Variant(address.substr(0, 64)), Variant(via.substr(0, 200))});
}

int32_t AccountIdOf(const Variant& value) {
  try {
    return value.IsEmptyOrNull() ? 0 : static_cast<int32_t>(value.ToLong());
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace velmora
