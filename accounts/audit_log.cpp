/*
 * Writes audit rows and fills in who acted from the page's session and request. PageAudit builds
 * the entry, the caller adds the values before and after, and RecordAudit inserts it on the
 * caller's connection.
 */
#include "accounts/audit_log.h"

#include "framework/session_actor.h"

namespace velmora {

namespace {

// The first `limit` characters of UTF-8 text.
std::string Cut(std::string_view text, size_t limit) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only first bytes are counted. With limit
    // 2, "aéb" (bytes 61 C3 A9 62) stops at index 3 and keeps "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == limit) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

}  // namespace

void RecordAudit(Connection& connection, const AuditEntry& entry) {
  connection.Execute(
      "insert into audit_log (al_time, al_actor, al_behalf, al_action, al_target, al_before, al_after, al_addr, "
      "al_via) values (getdate(), ?, ?, ?, ?, ?, ?, ?, ?)",
      {Variant(entry.actor), Variant(entry.on_behalf_of), Variant(Cut(entry.action, 50)), Variant(entry.target),
       Variant(Cut(entry.before, kMaxAuditValueChars)), Variant(Cut(entry.after, kMaxAuditValueChars)),
       Variant(Cut(entry.client_address, 64)), Variant(Cut(entry.via, 200))});
}

AuditEntry PageAudit(PageContext& page, std::string action, int32_t target) {
  AuditEntry entry;
  entry.action = std::move(action);
  entry.target = target;
  // Without a session the entry keeps its defaults, kSystemActor and no account acted for.
  if (page.session != nullptr) {
    const SessionActor who = ActorOf(*page.session);
    entry.actor = who.actor;
    entry.on_behalf_of = who.on_behalf_of;
    entry.via = page.session->Get("AuditVia").TextOrEmpty();
  }
  if (page.request != nullptr) entry.client_address = page.request->ServerVariable("REMOTE_ADDR");
  return entry;
}

}  // namespace velmora
