/*
 * Reads whether a member's mobile site is locked and builds the complete document that a locked
 * site answers with. The page start calls ReadMemberSiteState first and, when the state says
 * locked, passes the stored reason on to AnswerClosedSite. Texts from outside go through
 * ToCharRefs, while the fixed texts are already written as character references, so the card's
 * content is plain ASCII apart from nothing but markup.
 */
#include "wap/framework/closed_site.h"

#include <string>
#include <vector>

#include "wap/framework/char_refs.h"
#include "wap/framework/wap_page_lifecycle.h"

namespace velmora::wap {
namespace {

// "网站已关闭" as the title, "该网站已关闭，请与网站管理员联系。" as the notice, in character
// references so that any telephone's character set shows them.
constexpr const char* kClosedTitle = "&#32593;&#31449;&#24050;&#20851;&#38381;";
constexpr const char* kClosedNotice =
    "&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;&#65292;&#35831;&#19982;&#32593;&#31449;&#31649;&#29702;"
    "&#21592;"
    "&#32852;&#31995;&#12290;";
// "原因：" (reason) and "联系方式：" (contact).
constexpr const char* kReasonLabel = "&#21407;&#22240;&#65306;";
constexpr const char* kContactLabel = "&#32852;&#31995;&#26041;&#24335;&#65306;";

// The reason and contact lines after the notice, as paragraphs (WML and XHTML alike).
std::string ClosedDetails(std::string_view reason, std::string_view contact) {
  // Each text is converted character by character, so a reason such as "a<b" arrives as
  // "&#x61;&#x3C;&#x62;" and cannot open a tag in the card.
  std::string lines;
  if (!reason.empty()) lines += std::string("<p id=\"closed-reason\">") + kReasonLabel + ToCharRefs(reason) + "</p>";
  if (!contact.empty()) {
    lines += std::string("<p id=\"closed-contact\">") + kContactLabel + ToCharRefs(contact) + "</p>";
  }
  return lines;
}

}  // namespace

MemberSiteState ReadMemberSiteState(Connection& connection, int32_t member_id) {
  // The outer select has no table of its own, so a missing member or settings row gives a Null
  // column rather than no row. The member id is bound once for each of the three placeholders.
  const QueryResult result = connection.Select(
      "select (select m_lock from member where id=?) as m_lock, "
      "(select showtempletepic from wap_setting where userid=?) as showtempletepic, "
      "(select m_lock_reason from member where id=?) as m_lock_reason",
      {Variant(member_id), Variant(member_id), Variant(member_id)});
  MemberSiteState state;
  if (result.rows.empty()) return state;
  const std::vector<Variant>& row = result.rows.front();
  // Null, from an unknown member or an unset column, counts as open; a number other than 0 counts
  // as locked.
  state.locked = !row[0].IsEmptyOrNull() && row[0].ToLong() != 0;
  state.show_templete_pic = !row[1].IsEmptyOrNull() && row[1].ToBool();
  state.lock_reason = row[2].TextOrEmpty();
  return state;
}

void AnswerClosedSite(Response& response, bool xhtml, std::string_view reason, std::string_view contact) {
  response.Clear();
  response.SetStatus(503);
  response.AddHeader("Retry-After", std::to_string(kClosedSiteRetrySeconds));
  response.SetCharSet("utf-8");
  const std::string details = ClosedDetails(reason, contact);
  std::string card = std::string(kXmlDeclaration) + "\r\n";
  if (xhtml) {
    card += kXhtmlDoctype;
    card += "\r\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>";
    card += kClosedTitle;
    card += "</title></head><body><p id=\"site-closed\">";
    card += kClosedNotice;
    card += "</p>" + details + "</body></html>\r\n";
  } else {
    // Only the WML card sets a content type; the XHTML branch leaves the response's own in place.
    response.SetContentType("text/vnd.wap.wml");
    card += kWmlDoctype;
    card += "\r\n<wml><card id=\"closed\" title=\"";
    card += kClosedTitle;
    card += "\"><p id=\"site-closed\">";
    card += kClosedNotice;
    card += "</p>" + details + "</card></wml>\r\n";
  }
  response.Write(card);
  response.End();
}

}  // namespace velmora::wap
