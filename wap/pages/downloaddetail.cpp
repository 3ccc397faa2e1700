/*
 * Shows a single visible file, looked up by its id. When the id is unknown or its file is hidden,
 * no row comes back and the page holds just its title and the links back.
 */
#include "wap/pages/downloaddetail.h"

#include <string>

#include "framework/page_context.h"
#include "platform/component/dispatch.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/unicode_text.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {
namespace {

// The comparison is case-sensitive, so the caller has to pass a lowered name.
bool HasPreview(const std::string& name) {
  // For a shorter name the unsigned size() - 3 would wrap round and substr would throw.
  if (name.size() < 3) return false;
  const std::string_view ending = std::string_view(name).substr(name.size() - 3);
  return ending == "jpg" || ending == "gif";
}

}  // namespace

void downloaddetail::BuildPage() {
  PageContext& page = CurrentPage();
  std::string& buffer = PageBuffer();
  SetPageTitle(ToCharRefs("图铃下载"));

  Recordset& file = *page.recordset;
  file.Open("select * from v_wap_download where id=? and hidden=0", *page.connection, CursorType::kKeyset,
            LockType::kReadOnly, {Variant(RequestLong("id"))});
  if (!file.Eof()) {
    // "Photo.GIF" becomes "photo.gif", which passes HasPreview and is also the name written into
    // both addresses.
    const std::string name = ToLowerText(file.Field("filename").TextOrEmpty());
    const std::string link_text =
        "下载" + file.Field("title").TextOrEmpty() + "(" + file.Field("filesize").TextOrEmpty() + "Byte)";
    if (HasPreview(name)) buffer += "<p><img alt=\"\" src=\"../downloadfile/" + name + "\" /></p>";
    buffer += "<p><a href=\"../downloadfile/" + name + "\">" + link_text + "</a></p>";
  }
  buffer += "<a href=\"download.asp?" + LinkParams() + "&amp;parentid=" + RequestMarkup("parentid") +
            "&amp;Page=" + RequestMarkup("page") + "\">返回</a>";
  AppendHomeLink();
}

}  // namespace velmora::wap
