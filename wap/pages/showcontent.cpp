/*
 * Writes the stored content of the first row that OpenContentItems leaves in the shared recordset,
 * then the home link. Later rows are not read.
 */
#include "wap/pages/showcontent.h"

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"
#include "wap/pages/content_items.h"

namespace velmora::wap {

void showcontent::BuildPage() {
  std::string& buffer = PageBuffer();
  OpenContentItems("cid");
  const Recordset& items = *CurrentPage().recordset;
  // Without a row there is no classname field to read, so the title comes from
  // RequestedClassTitle.
  if (items.Eof()) {
    SetPageTitle(RequestedClassTitle());
    buffer += std::string(kNoContent) + "\r\n";
  } else {
    SetPageTitle(ToCharRefs(items.Field("classname")));
    buffer += items.Field("content").TextOrEmpty() + "\r\n";
  }
  AppendHomeLink();
}

}  // namespace velmora::wap
