#include "wap/pages/main.h"

#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/host/server.h"
#include "platform/host/visit_counts.h"
#include "platform/variant.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {
namespace {

constexpr const char* kCrLf = "\r\n";

// Each class comes with the number of its child classes, in the one statement of the level, and a
// class that calls the member's hotline with its number.
constexpr const char* kClassesQuery =
    "select *, (select count(*) from wap_classes child where child.parentid=wap_classes.id) as child_count, "
    "case when type=4 then (select dircall from wap_setting where userid=?) end as setting_dircall "
    "from wap_classes where userid=? and parentid=? and hidden=0 order by sortid, id";

std::vector<Variant> ClassesQueryValues(int32_t member_id, int32_t parent) {
  return {Variant(member_id), Variant(member_id), Variant(parent)};
}

// The logo lies in the member's folder; a user name that is not a single folder name has none.
bool IsSingleFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// One stat of the file where the mobile site's creation puts it ("waphome/" + the member's name, its
// "upfile/logo.gif"), not a search of every folder on the way for a name in another letter case: the
// names are the system's own, and the page asks on every visit.
bool LogoExists(const std::string& username) {
  if (!IsSingleFolderName(username)) return false;
  PageContext& page = CurrentPage();
  const std::string logo = page.server->MapPath("/") + "/waphome/" + username + "/upfile/logo.gif";
  struct stat st {};
  return ::stat(logo.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when text[at] == '&' begins a character or entity reference ("&amp;", "&#39;", "&#x4E;").
bool BeginsReference(std::string_view text, size_t at) {
  size_t i = at + 1;
  const bool numeric = i < text.size() && text[i] == '#';
  if (numeric) ++i;
  if (numeric && i < text.size() && (text[i] == 'x' || text[i] == 'X')) ++i;
  const size_t first = i;
  while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
  return i > first && i < text.size() && text[i] == ';';
}

// A member's stored text written as a double-quoted attribute value of the page's markup: it cannot
// end the attribute or the tag. Stored text is markup already, so its references stay as they are
// ("a=1&amp;b=2" is written unchanged) and only a bare "&" becomes "&amp;".
std::string AttributeText(const Variant& value) {
  const std::string text = value.TextOrEmpty();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&#39;"; break;
      case '&': out += BeginsReference(text, i) ? "&" : "&amp;"; break;
      default: out += text[i];
    }
  }
  return out;
}

// An external link's address as an attribute value. An address whose scheme runs script where the
// visitor opens it (javascript:, vbscript:, data:) leads nowhere instead: "#".
std::string LinkAddress(const Variant& mark) {
  std::string scheme;
  for (char c : mark.TextOrEmpty()) {
    if (c == ':' || c == '/' || c == '?' || c == '#') {
      if (c == ':' && (scheme == "javascript" || scheme == "vbscript" || scheme == "data")) return "#";
      break;
    }
    // Browsers drop white space and control characters inside a scheme ("java\tscript:").
    if (static_cast<unsigned char>(c) > 0x20) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return AttributeText(mark);
}

// The link of a class without child classes, up to the link text; "" for an unknown kind.
std::string KindLink(const Recordset& row, const std::string& site) {
  PageContext& page = CurrentPage();
  const Variant& kind_value = row.Field("type");
  if (kind_value.IsEmptyOrNull()) return "";
  const int32_t kind = kind_value.ToLong();
  const std::string id = row.Field("id").TextOrEmpty();
  switch (kind) {
    case 0:
    case 1:
      return "<a href=\"" + site + (kind == 0 ? "/wap/showcontent.asp?" : "/wap/newslist.asp?") +
             LinkParams() + "&amp;id=" + id +
             "&amp;classname=" + page.server->URLEncode(row.Field("classname").TextOrEmpty()) + "\">";
    case 2:
      return "<a href=\"" + site + "/wap/productlist.asp?" + LinkParams() + "&amp;\" title=\"\">";
    case 3:
      return "<a href=\"" + site + "/wap/lyb.asp?" + LinkParams() + "&amp;\" title=\"\">";
    case 4:
      // The member's hotline number, read with the class (no statement of its own).
      return "<a href=\"wtai://wp/mc;" + AttributeText(row.Field("setting_dircall")) + "\" title=\"\">";
    case 5:
      return "<a href=\"" + LinkAddress(row.Field("mark")) + "\" title=\"\">";
    case 6:
      return "<a href=\"" + site + "/wap/download.asp?" + LinkParams() +
             "&amp;parentid=" + RequestMarkup("parentid") + "\" title=\"\">";
    default:
      return "";
  }
}

}  // namespace

void main::ReadAhead(Connection& connection) {
  // The level's classes follow the page start's read; a request whose values the page refuses
  // names nothing.
  try {
    const int32_t parent = RequestText("parentid").empty() ? 0 : RequestWholeNumber("parentid");
    connection.ReadAhead(kClassesQuery, ClassesQueryValues(RequestMemberId(), parent));
  } catch (const Error&) {
  }
}

void main::BuildPage() {
  PageContext& page = CurrentPage();
  std::string& buffer = PageBuffer();
  const std::string site = SiteAddress();
  const int32_t member_id = RequestMemberId();

  SetPageTitle("首页");

  if (LogoExists(RequestText("username"))) {
    buffer += "<p><img src=\"" + site + "/waphome/" + RequestMarkup("username") +
              "/upfile/logo.gif\" alt=\"Logo\"/></p>";
  }

  // A level that is not a whole number is refused before anything is counted.
  const int32_t parent = RequestText("parentid").empty() ? 0 : RequestWholeNumber("parentid");

  // Each class comes with the number of its child classes, in the one statement of the level, and a
  // class that calls the member's hotline with its number; a class the member hid (a hidden single
  // content page) is left off.
  Recordset& classes = *page.recordset;
  classes.Open(kClassesQuery, *page.connection, CursorType::kKeyset, LockType::kReadOnly,
               ClassesQueryValues(member_id, parent));
  for (; !classes.Eof(); classes.MoveNext()) {
    const Variant& id = classes.Field("id");
    const std::string icon_part =
        "<img alt=\"  \" src=\"" + AttributeText(classes.Field("icon")) + "\" />&nbsp;";
    const std::string name = ToCharRefs(classes.Field("classname"));
    if (classes.Field("child_count").ToLong() > 0) {
      buffer += "<p align=\"left\">" + icon_part + "<a href=\"" + site + "/wap/index.asp?" + LinkParams() +
                "&amp;parentid=" + id.TextOrEmpty() + "\" title=\"\">" + name + "</a></p>" + kCrLf;
      continue;
    }
    const std::string link = KindLink(classes, site);
    if (link.empty()) continue;
    buffer += "<p align=\"left\">" + icon_part + link + name + "</a></p>" + kCrLf;
  }
  classes.Close();

  if (parent != 0) {
    QueryResult upper =
        page.connection->Select("select parentid from wap_classes where id=?", {Variant(parent)});
    if (!upper.rows.empty()) {
      buffer += "<p align=\"left\"><a href=\"" + site + "/wap/index.asp?" + LinkParams() +
                "&amp;parentid=" + upper.rows[0][0].TextOrEmpty() + "\" title=\"\">" +
                ToCharRefs("返回上一级") + "</a></p>" + kCrLf;
    }
  }

  // The host keeps the visits and writes them in batches, showing the stored count with its own
  // visits not yet written; a host without such a tally has each visit written here.
  Variant counter;
  if (VisitCounts* counts = page.server->visit_counts()) {
    counter = counts->Visit(*page.connection, member_id);
  } else {
    page.connection->Execute("update wap_setting set counter=counter+1 where userid=?", {Variant(member_id)});
    counter = page.connection->Scalar("select counter from wap_setting where userid=?", {Variant(member_id)});
  }
  buffer += "<p>访问量：" + counter.TextOrEmpty() + "</p>";

  page.recordset->Close();
  page.recordset.reset();
}

}  // namespace velmora::wap
