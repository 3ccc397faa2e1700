/*
 * Carries a mobile page from the host's start call to its end call. The page start binds the host
 * objects, picks the markup, opens the database, checks the member's lock and the request
 * keywords, and then puts the document head into the page buffer. The page body adds to that
 * buffer and sets the title, and the page end appends the closing tags and writes everything at
 * once. A discarded page writes nothing at its end. The admin pair shares the headers and the
 * database steps but uses no page buffer.
 */
#include "wap/framework/wap_page_lifecycle.h"

#include <optional>

#include "framework/database_session.h"
#include "framework/page_context.h"
#include "framework/request_guards.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/host/request.h"
#include "platform/host/server.h"
#include "platform/site_address.h"
#include "wap/framework/closed_site.h"
#include "wap/framework/markup_selection.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_database_session.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {
namespace {

constexpr const char* kCrLf = "\r\n";

// Mobile telephones and their gateways must never show a cached page. The answer carries one
// Cache-Control header, so both directives go into it.
void SetNoCacheHeaders(std::string charset) {
  Response& response = *CurrentPage().response;
  response.SetExpires(0);
  // A date a full day back is past even for a device whose clock runs some hours slow.
  response.SetExpiresAbsolute(DateTime::Now().AddDays(-1));
  response.AddHeader("pragma", "no-cache");
  response.SetCacheControl("no-cache, private");
  response.SetCharSet(std::move(charset));
}

void CreateDatabaseObjects() {
  PageContext& page = CurrentPage();
  page.connection = page.server->CreateConnection();
  page.recordset = page.server->CreateRecordset();
}

// The separators are written as "&amp;" because the result goes into href attributes. With userid
// 5, username bob and no siteid it is "userid=5&amp;username=bob&amp;siteid=".
std::string BuildLinkParams() {
  return "userid=" + RequestMarkup("userid") + "&amp;username=" + RequestMarkup("username") +
         "&amp;siteid=" + RequestMarkup("siteid");
}

// The member id of the request, when "userid" is a whole number (as RequestMemberId reads it).
std::optional<int32_t> RequestedMemberId() {
  // The error is turned into "no id" here so that the lock check can be passed over; the page
  // start reads the value again after the keyword filter, and there the error does end the page.
  try {
    return ParseWholeNumber(RequestText("userid"));
  } catch (const Error&) {
    return std::nullopt;
  }
}

void AppendLine(std::string& buffer, std::string_view line) {
  buffer += line;
  buffer += kCrLf;
}

void AppendDocumentHead(std::string& buffer, const std::string& username) {
  // An XML declaration is valid only at the very start of a document, so it has to be the first
  // thing in the buffer.
  AppendLine(buffer, kXmlDeclaration);
  if (IsXhtml()) {
    AppendLine(buffer, kXhtmlDoctype);
    AppendLine(buffer, "");
    AppendLine(buffer, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    AppendLine(buffer, "  <head>");
    // The title is not known yet when the head is built; SetPageTitle later swaps this placeholder
    // for it.
    AppendLine(buffer, std::string("    ") + kXhtmlTitlePlaceholder);
    AppendLine(buffer, "    <link href=\"/waphome/" + username +
                           "/style.css\" rel=\"stylesheet\" type=\"text/css\"/>");
    AppendLine(buffer, "    <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>");
    AppendLine(buffer, "  </head>");
    AppendLine(buffer, "");
    AppendLine(buffer, "  <body>");
  } else {
    AppendLine(buffer, kWmlDoctype);
    AppendLine(buffer, "<wml>");
    AppendLine(buffer, "<head>");
    AppendLine(buffer, "<meta http-equiv=\"Cache-Control\" content=\"max-age=0\" forua=\"true\"/>");
    AppendLine(buffer, "<meta http-equiv=\"content-type\" content=\"text/vnd.wap.wml;charset=UTF-8\"/>");
    AppendLine(buffer, "</head>");
    AppendLine(buffer, std::string("<card id=\"card1\" title=\"") + kWmlTitlePlaceholder + "\">");
  }
}

void AppendPreviewPicture(std::string& buffer, const std::string& username) {
  const std::string src = SiteAddress() + "/waphome/" + username + "/Demo.jpg";
  if (IsXhtml()) {
    buffer += "     <img src=\"" + src + "\" alt=\"Demo\"/><br/>";
  } else {
    buffer += "<p><img src=\"" + src + "\" alt=\"Demo\"/></p>";
  }
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again and the loop ends.
    pos += to.size();
  }
}

}  // namespace

// Returns true when the page body may run. On false the caller must not build the page. The
// reads_ahead function may be empty; otherwise it gets the open connection before the member's
// state is read.
bool WapStartPage(ScriptingContext& context, const std::function<void(Connection&)>& reads_ahead) {
  PageContext& page = CurrentPage();
  page.BindHostObjects(context);
  WapPageState& wap = CurrentWapPage();
  // The state starts afresh before anything is stored in it, so no buffer text or discarded mark
  // from an earlier page carries over. The markup choice must follow, since it reads the request
  // bound above and the escaping of request values depends on it.
  wap = WapPageState{};
  wap.is_xhtml = ChooseXhtml();
  SetNoCacheHeaders("utf-8");
  CreateDatabaseObjects();
  const bool opened = OpenDB();
  // A locked member's site is closed before anything else of the page happens (the keyword filter
  // included); the closed card keeps the no-cache headers, so that no gateway goes on showing it
  // once the member is unlocked. An id that is no whole number is left to the page, which refuses
  // it below.
  std::optional<MemberSiteState> member;
  if (opened) {
    if (reads_ahead) reads_ahead(*page.connection);
    if (std::optional<int32_t> id = RequestedMemberId()) {
      member = ReadMemberSiteState(*page.connection, *id);
      if (member->locked) {
        AnswerClosedSite(*page.response, wap.is_xhtml, member->lock_reason, page.server->installation().contact);
        // The closed card is already in the response; without the mark, WapEndPage would write its
        // closing tags after it.
        DiscardWapPage();
        return false;
      }
    }
  }
  if (!opened) return false;
  wap.link_params = BuildLinkParams();
  if (!CheckRequestKeywords()) return false;
  // An id that is no whole number fails the page here, after the keyword filter.
  if (!member) member = ReadMemberSiteState(*page.connection, RequestMemberId());
  wap.show_templete_pic = member->show_templete_pic;
  if (!wap.is_xhtml) page.response->SetContentType("text/vnd.wap.wml");
  // The name is escaped once here and then placed as it is into the style sheet and picture
  // addresses.
  const std::string username = RequestMarkup("username");
  AppendDocumentHead(wap.page_buffer, username);
  if (wap.show_templete_pic) AppendPreviewPicture(wap.page_buffer, username);
  return true;
}

void WapEndPage() {
  PageContext& page = CurrentPage();
  WapPageState& wap = CurrentWapPage();
  // A missing response or a discarded page skips only the writing; the buffer is still emptied and
  // the database and host objects are still released.
  if (page.response != nullptr && !wap.discarded) {
    if (wap.is_xhtml) {
      AppendLine(wap.page_buffer, "  </body>");
      AppendLine(wap.page_buffer, "</html>");
    } else {
      AppendLine(wap.page_buffer, "<p>WAP 1</p>");
      AppendLine(wap.page_buffer, "  </card>");
      AppendLine(wap.page_buffer, "</wml>");
    }
    page.response->Write(wap.page_buffer);
  }
  wap.page_buffer.clear();
  CloseDB();
  CurrentPage().ReleaseHostObjects();
}

// Here the keyword filter runs before the database is opened, so a refused request opens no
// connection. There is no lock check, markup choice or document head, and the result tells whether
// the page may go on.
bool WapAdminStartPage(ScriptingContext& context) {
  CurrentPage().BindHostObjects(context);
  SetNoCacheHeaders("GB2312");
  CreateDatabaseObjects();
  if (!CheckRequestKeywords()) return false;
  return OpenDB();
}

void WapAdminEndPage() {
  CloseDB();
  CurrentPage().ReleaseHostObjects();
}

void DiscardWapPage() {
  WapPageState& wap = CurrentWapPage();
  // Emptying the buffer alone would not be enough, because WapEndPage would still append and write
  // the closing tags.
  wap.discarded = true;
  wap.page_buffer.clear();
}

// The title is inserted as it stands, so the caller passes text already fit for markup, such as
// the result of ToCharRefs. The first call uses up the placeholder, so a later call normally
// changes nothing.
void SetPageTitle(std::string_view title) {
  std::string& buffer = PageBuffer();
  if (IsXhtml()) {
    ReplaceAll(buffer, kXhtmlTitlePlaceholder, "<title>" + std::string(title) + "</title>");
  } else {
    ReplaceAll(buffer, kWmlTitlePlaceholder, title);
  }
}

void AppendHomeLink() {
  PageBuffer() += "<p><a href=\"/wap/index.asp?" + LinkParams() + "&amp;\">首页</a></p>" + kCrLf;
}

std::string SiteAddress() {
  PageContext& page = CurrentPage();
  // Without an application object the domain is taken as empty text, and SiteAddressOf decides the
  // address from that.
  const std::string domain = page.application == nullptr ? std::string() : page.application->Get("domain").TextOrEmpty();
  return SiteAddressOf(domain);
}

}  // namespace velmora::wap
