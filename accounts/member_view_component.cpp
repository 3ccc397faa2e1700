/*
 * Shares one member's view row with page scripts through the page context's recordset.
 * OpenMemberView fills that slot, and PageRecordset hands out whatever it holds at the time of the
 * call.
 */
#include "accounts/member_view_component.h"

#include <memory>

#include "platform/component/dispatch.h"
#include "platform/database/recordset.h"

namespace velmora {

namespace {

constexpr std::string_view kRecordsetName = "Recordset";

}  // namespace

MemberViewComponent::MemberViewComponent(std::string class_name) : PageComponent(std::move(class_name)) {
  // The name is registered as a method and also answered in GetProperty, so scripts can use it
  // with or without parentheses.
  AddMethod(kRecordsetName, [this](Args&) { return PageRecordset(); });
}

Variant MemberViewComponent::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, kRecordsetName)) return PageRecordset();
  return PageComponent::GetProperty(name);
}

void MemberViewComponent::OpenMemberView(int32_t member_id) {
  PageContext& context = page();
  // The new recordset replaces the page's previous one and is left open for the script to read.
  context.recordset = context.server->CreateRecordset();
  context.recordset->Open("select * from v_member_agent where id=?", *context.connection, CursorType::kKeyset,
                          LockType::kReadOnly, {Variant(member_id)});
}

Variant MemberViewComponent::PageRecordset() {
  std::shared_ptr<Recordset> recordset = page().recordset;
  // Before a recordset has been set, scripts get Null instead of an object.
  if (!recordset) return Variant::Null();
  return Variant(std::shared_ptr<Dispatch>(recordset));
}

}  // namespace velmora
