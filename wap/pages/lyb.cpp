/*
 * Writes one guestbook message with its reply into the page buffer. Paging positions the shared
 * recordset on the requested message, while both navigation strings are built beforehand and go
 * above and below it unchanged. An empty guestbook still shows the link for writing a message and
 * the home link.
 */
#include "wap/pages/lyb.h"

#include <string>

#include "framework/page_context.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"
#include "wap/pages/paging.h"

namespace velmora::wap {

void lyb::BuildPage() {
  PageContext& page = CurrentPage();
  std::string& buffer = PageBuffer();
  SetPageTitle(ToCharRefs("留言板"));

  Recordset& messages = *page.recordset;
  // Filtering in the statement keeps hidden messages out of the page count too, so no page number
  // leads to a blank page.
  messages.Open("select * from wap_lyb where userid=? and lystate=0 order by id desc", *page.connection,
                CursorType::kKeyset, LockType::kReadOnly, {Variant(RequestMemberId())});
  const ListingPage at = PositionOnRequestedPage(messages);
  const std::string link = "<a href=\"lyb.asp?" + LinkParams() + "&amp;Page=";
  const std::string links = LinkBlock(
      at,
      [&](int64_t previous) {
        return link + "1\">第一页</a> " + link + std::to_string(previous) + "\">上一页</a>";
      },
      [&](int64_t next, int64_t last) {
        return link + std::to_string(next) + "\">下一页</a> " + link + std::to_string(last) + "\">最后页</a>";
      });
  // When SiteAddress() is "", the address starts at "/wap/newly.asp" and stays on the current
  // host.
  const std::string write_message = "<p align=\"left\"><a href=\"" + SiteAddress() + "/wap/newly.asp?" +
                                    LinkParams() + "&amp;\" title=\"\">" + ToCharRefs("填写留言") +
                                    "</a></p>\r\n";

  buffer += write_message;
  buffer += links;
  // The escaping depends on the markup: "$" starts a variable reference in WML but is plain text
  // in XHTML.
  const bool wml = !IsXhtml();
  ShowPageRecords(messages, [&](const Recordset& row) {
    const auto visitor_text = [&](const char* field) {
      return EscapeForMarkup(row.Field(field).TextOrEmpty(), wml);
    };
    buffer += "<p>" + visitor_text("lyr") + "：" + visitor_text("title") + "<br />" +
              row.Field("lytime").TextOrEmpty() + "<br /> " + visitor_text("content") + "<br /></p>\r\n";
    // Escaping the stored reply again would turn "&lt;" into "&amp;lt;" and show the reference
    // itself.
    buffer += "回复：<br />" + row.Field("hf").TextOrEmpty() + "(" + row.Field("hftime").TextOrEmpty() +
              ")<br />\r\n";
  });
  CloseSharedRecordset();
  buffer += links;
  buffer += write_message;
  AppendHomeLink();
}

}  // namespace velmora::wap
