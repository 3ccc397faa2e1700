/*
 * Writes one page of a member's file listing into the page buffer. The query fills the page's
 * shared recordset, paging positions it, and that one position drives both the link block and the
 * record output. The recordset therefore has to stay open until the record is written.
 */
#include "wap/pages/download.h"

#include <string>

#include "framework/page_context.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"
#include "wap/pages/paging.h"

namespace velmora::wap {

void download::BuildPage() {
  PageContext& page = CurrentPage();
  std::string& buffer = PageBuffer();
  SetPageTitle(ToCharRefs("图铃下载"));

  Recordset& files = *page.recordset;
  // Files the member hid stay away; the member's order first, then the newest first.
  files.Open("select * from v_wap_download where username=? and hidden=0 order by sortid, id desc",
             *page.connection, CursorType::kKeyset, LockType::kReadOnly, {Variant(RequestText("username"))});
  const ListingPage at = PositionOnRequestedPage(files);
  const std::string parent = RequestMarkup("parentid");
  // Left open after "Page=", so that each use adds its number and the closing quote.
  const std::string link =
      "<a href=\"download.asp?" + LinkParams() + "&amp;parentid=" + parent + "&amp;Page=";
  // With five files and page 3 shown, the block links to 1 and 2, then to 4 and 5.
  const std::string links = LinkBlock(
      at,
      [&](int64_t previous) {
        return link + "1\">第一页</a> " + link + std::to_string(previous) + "\">上一页</a>";
      },
      [&](int64_t next, int64_t last) {
        return link + std::to_string(next) + "\">下一页</a> " + link + std::to_string(last) + "\">最后页</a>";
      });
  buffer += links;

  ShowPageRecords(files, [&](const Recordset& row) {
    // Carries the page really shown: a request for page 9 of 5 puts 5 here.
    buffer += "<p><a href=\"downloaddetail.asp?" + LinkParams() + "&amp;parentid=" + parent +
              "&amp;id=" + row.Field("id").TextOrEmpty() + "&amp;Page=" + std::to_string(at.current) + "\">" +
              row.Field("title").TextOrEmpty() + "</a>(" + row.Field("filesize").TextOrEmpty() +
              "Byte)</p>\r\n";
  });
  // Releases what files refers to, so only finished strings are used below.
  CloseSharedRecordset();
  buffer += links;
  AppendHomeLink();
}

}  // namespace velmora::wap
