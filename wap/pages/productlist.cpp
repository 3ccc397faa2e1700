#include "wap/pages/productlist.h"

#include <string>

#include "framework/page_context.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"
#include "wap/pages/paging.h"

namespace velmora::wap {

void productlist::BuildPage() {
  PageContext& page = CurrentPage();
  std::string& buffer = PageBuffer();
  SetPageTitle(ToCharRefs("产品展示"));

  Recordset& products = *page.recordset;
  products.Open("select * from wap_product where userid=? and hidden=0 order by sortid, id desc", *page.connection,
                CursorType::kKeyset, LockType::kReadOnly, {Variant(RequestMemberId())});
  const ListingPage at = PositionOnRequestedPage(products);
  const std::string link = "<a href=\"productlist.asp?" + LinkParams() + "&amp;Page=";
  const std::string links = LinkBlock(
      at,
      [&](int64_t previous) {
        return "<p>" + link + "1\">" + ToCharRefs("第一页") + "</a> " + link + std::to_string(previous) +
               "\">" + ToCharRefs("上一页") + "</a></p>";
      },
      [&](int64_t next, int64_t last) {
        return "<p>" + link + std::to_string(next) + "\">" + ToCharRefs("下一页") + "</a> " + link +
               std::to_string(last) + "\">" + ToCharRefs("最后页") + "</a></p>";
      });
  buffer += links;

  const std::string username = RequestMarkup("username");
  ShowPageRecords(products, [&](const Recordset& row) {
    // A picture uploaded through the panel is stored in the member's site folder and named by its
    // address from the web root; older rows name a file of the mobile site's upfile folder.
    const std::string picture = row.Field("ppic").TextOrEmpty();
    const std::string src = !picture.empty() && picture.front() == '/' ? picture
                                                                       : "/waphome/" + username + "/upfile/" + picture;
    buffer += row.Field("pname").TextOrEmpty() + "<br /><img alt=\"\" src=\"" + src + "\" /><br /> " +
              row.Field("pcontent").TextOrEmpty() + "\r\n";
  });
  CloseSharedRecordset();
  buffer += links;
  AppendHomeLink();
}

}  // namespace velmora::wap
