/*
 * Serves the agent price form: two methods show a refusal naming the bound that was missed, and a
 * third stores a typed price. SavePrice turns the text into Money, then reads the old price,
 * updates it and writes the audit row in one transaction.
 */
#include "accounts/admin_userinfo.h"

#include <string>

#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "accounts/typed_amount.h"
#include "framework/audit_row.h"
#include "framework/panel_id.h"
#include "framework/request_guards.h"
#include "platform/database/connection.h"
#include "platform/money.h"

namespace velmora {

Admin_userinfo::Admin_userinfo() : PageComponent("Admin_userinfo") {
  // Needs no page state, only the bound, which is set between the message and the unit.
  AddMethod("priceyz", [](Args& args) {
    ShowError(std::string(kPriceTooLowMessage) + Arg(args, 0).TextOrEmpty() + kPriceUnit);
    return Variant();
  });
  AddMethod("priceyz1", [](Args& args) {
    ShowError(std::string(kPriceTooHighMessage) + Arg(args, 0).TextOrEmpty() + kPriceUnit);
    return Variant();
  });
  AddMethod("SavePrice", [this](Args& args) {
    SavePrice(Arg(args, 0), Arg(args, 1));
    return Variant();
  });
}

void Admin_userinfo::SavePrice(const Variant& id_value, const Variant& typed) {
  const int32_t id = PanelId(id_value);
  const char* problem = nullptr;
  const std::optional<Money> price = ReadTypedPrice(typed.TextOrEmpty(), &problem);
  if (!price) {
    ShowError(problem);
    return;
  }
  // Zero is accepted as a price; -1 is refused.
  if (*price < Money()) {
    ShowError(kPriceFormatMessage);
    return;
  }
  Connection& db = *page().connection;
  Transaction transaction(db);
  // Read before the update, since the audit row needs the price being replaced.
  const Variant before = db.Scalar("select m_webprice from member where id=?", {Variant(id)});
  db.Execute("update member set m_webprice=? where id=?", {Variant(*price), Variant(id)});
  AuditEntry entry = PageAudit(page(), kAuditPrice, id);
  entry.before = "price=" + before.ToText();
  entry.after = "price=" + price->ToString();
  RecordAudit(db, entry);
  // Comes last so that the new price and its audit row are committed together.
  transaction.Commit();
}

}  // namespace velmora
