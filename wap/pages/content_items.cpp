#include "wap/pages/content_items.h"

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {

void OpenContentItems(std::string_view column) {
  PageContext& page = CurrentPage();
  // Items the member hid stay away; the member's order first, then as stored.
  const std::string sql =
      "select * from v_wap_contents where " + std::string(column) + "=? and hidden=0 order by sortid, id";
  page.recordset->Open(sql, *page.connection, CursorType::kKeyset, LockType::kReadOnly,
                       {Variant(RequestLong("id"))});
}

std::string RequestedClassTitle() {
  return ToCharRefs(EscapeWmlDollars(RequestText("classname"), !IsXhtml()));
}

}  // namespace velmora::wap
