// Page start and end of the mobile pages, and the text helpers that every visitor page uses.
//
// A visitor page (see WapPageComponent) runs:
//   if (!WapStartPage(context)) return;   // headers, markup choice, database, document head
//   SetPageTitle(ToCharRefs(name));       // once; later calls find no placeholder
//   PageBuffer() += ...;                  // the body, links carrying LinkParams()
//   AppendHomeLink();
//   ... WapEndPage();                     // footer, one Response.Write, database closed
//
// The administration component uses WapAdminStartPage / WapAdminEndPage, which build no markup.
//
// Failure: WapStartPage returns false when the database open or the keyword filter ended the
// response, or when the member's site is closed (closed_site.h: the closed card was answered).
// Unreadable conn.asp / fso.asp and an absent or non-numeric "userid" throw velmora::Error, which
// reaches the host.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/database/connection.h"
#include "platform/host/scripting_context.h"

namespace velmora::wap {

// The document head and foot lines, without line ends. The XHTML stylesheet line and the
// preview pictures are built per request.
inline constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
inline constexpr const char* kXhtmlDoctype =
    "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">";
inline constexpr const char* kWmlDoctype =
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">";
inline constexpr const char* kXhtmlTitlePlaceholder = "<title></title>";
inline constexpr const char* kWmlTitlePlaceholder = "$$card_title$$";

// `reads_ahead`, when given, is called with the page's connection once it is open, before the
// page start's own statement: it may name the query the page body runs first (Connection::ReadAhead).
bool WapStartPage(ScriptingContext& context, const std::function<void(Connection&)>& reads_ahead = nullptr);
void WapEndPage();
bool WapAdminStartPage(ScriptingContext& context);
void WapAdminEndPage();

// Marks the page as failed: the page end then writes nothing (it still closes the database).
void DiscardWapPage();

// Puts the title into the head's placeholder; the title is inserted as given.
void SetPageTitle(std::string_view title);
// Appends the paragraph linking back to the mobile home page.
void AppendHomeLink();

// The site address that links start with: the application value "domain" when it names a reachable
// host, else "" (the links stay root-relative paths); see platform/site_address.h.
std::string SiteAddress();

}  // namespace velmora::wap
