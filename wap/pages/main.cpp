#include "wap/pages/main.h"

#include <memory>
#include <string>

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "platform/file_system.h"
#include "platform/host/server.h"
#include "platform/variant.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {
namespace {

constexpr const char* kCrLf = "\r\n";

// The logo lies in the member's folder; a user name that is not a single folder name has none.
bool IsSingleFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool LogoExists(const std::string& username) {
  if (!IsSingleFolderName(username)) return false;
  PageContext& page = CurrentPage();
  std::unique_ptr<FileSystem> fs = page.server->CreateFileSystem();
  return fs->FileExists(page.server->MapPath("/") + "/waphome/" + username + "/upfile/logo.gif");
}

// The link of a class without child classes, up to the link text; "" for an unknown kind.
std::string KindLink(const Recordset& row, const std::string& site, int32_t member_id) {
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
    case 4: {
      Variant dircall =
          page.connection->Scalar("select dircall from wap_setting where userid=?", {Variant(member_id)});
      return "<a href=\"wtai://wp/mc;" + dircall.TextOrEmpty() + "\" title=\"\">";
    }
    case 5:
      return "<a href=\"" + row.Field("mark").TextOrEmpty() + "\" title=\"\">";
    case 6:
      return "<a href=\"" + site + "/wap/download.asp?" + LinkParams() +
             "&amp;parentid=" + RequestMarkup("parentid") + "\" title=\"\">";
    default:
      return "";
  }
}

}  // namespace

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

  Recordset& classes = *page.recordset;
  classes.Open("select * from wap_classes where userid=? and parentid=? order by sortid, id",
               *page.connection, CursorType::kKeyset, LockType::kReadOnly,
               {Variant(member_id), Variant(parent)});
  for (; !classes.Eof(); classes.MoveNext()) {
    const Variant& id = classes.Field("id");
    const std::string icon_part =
        "<img alt=\"  \" src=\"" + classes.Field("icon").TextOrEmpty() + "\" />&nbsp;";
    const std::string name = ToCharRefs(classes.Field("classname"));
    Variant children = page.connection->Scalar("select count(*) from wap_classes where parentid=?", {id});
    if (children.ToLong() > 0) {
      buffer += "<p align=\"left\">" + icon_part + "<a href=\"" + site + "/wap/index.asp?" + LinkParams() +
                "&amp;parentid=" + id.TextOrEmpty() + "\" title=\"\">" + name + "</a></p>" + kCrLf;
      continue;
    }
    const std::string link = KindLink(classes, site, member_id);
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

  page.connection->Execute("update wap_setting set counter=counter+1 where userid=?", {Variant(member_id)});
  Variant counter =
      page.connection->Scalar("select counter from wap_setting where userid=?", {Variant(member_id)});
  buffer += "<p>访问量：" + counter.TextOrEmpty() + "</p>";

  page.recordset->Close();
  page.recordset.reset();
}

}  // namespace velmora::wap
