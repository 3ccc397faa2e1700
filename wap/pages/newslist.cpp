/*
 * Lists the items of one class as links to their detail pages. When the class has no rows, the
 * title comes from the request instead and a single link to the home page takes the place of the
 * list.
 */
#include "wap/pages/newslist.h"

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"
#include "wap/pages/content_items.h"

namespace velmora::wap {

void newslist::BuildPage() {
  std::string& buffer = PageBuffer();
  OpenContentItems("cid");
  Recordset& items = *CurrentPage().recordset;
  if (items.Eof()) {
    SetPageTitle(RequestedClassTitle());
    buffer +=
        "<p><a href=\"/wap/index.asp?" + LinkParams() + "&amp;\">" + ToCharRefs(kNoContent) + "</a></p>\r\n";
  } else {
    // Read before the loop moves the cursor, so the first row's class name titles the whole page.
    SetPageTitle(ToCharRefs(items.Field("classname")));
    const std::string open = ToCharRefs("打开");
    for (; !items.Eof(); items.MoveNext()) {
      buffer += "<p align=\"left\"><a href=\"shownews.asp?" + LinkParams() +
                "&amp;id=" + items.Field("id").TextOrEmpty() + "\" title=\"" + open + "\">" +
                ToCharRefs(items.Field("title")) + "</a></p>\r\n";
    }
    items.Close();
  }
  AppendHomeLink();
}

}  // namespace velmora::wap
