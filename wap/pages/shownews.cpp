/*
 * Shows one item from the shared recordset that OpenContentItems fills, using the "id" request
 * value. A missing item still gives a complete page, with the site title, the no-content text and
 * the home link.
 */
#include "wap/pages/shownews.h"

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"
#include "wap/pages/content_items.h"

namespace velmora::wap {

void shownews::BuildPage() {
  std::string& buffer = PageBuffer();
  OpenContentItems("id");
  const Recordset& item = *CurrentPage().recordset;
  if (item.Eof()) {
    SetPageTitle(kSiteTitle);
    buffer += std::string(kNoContent) + "\r\n";
  } else {
    SetPageTitle(ToCharRefs(item.Field("classname")));
    const Variant& added = item.Field("addtime");
    // An empty or null date drops the whole paragraph, not just its text.
    if (!added.IsEmptyOrNull()) buffer += "<p align=\"left\">" + ToCharRefs(added) + "</p>\r\n";
    buffer += item.Field("content").TextOrEmpty() + "\r\n";
  }
  AppendHomeLink();
}

}  // namespace velmora::wap
