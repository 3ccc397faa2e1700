// PageSettings: the site settings that the control panel fills into the pages of a generated site
// besides the six header values: the description and keywords of the pages' meta lines, and the
// text of the home page. The generation through the control panel (CreateWebSite's own member
// generations, the site settings page) fills them into every root page, after the header values,
// with the same replacement as Admin_create.ReplaceAllSymbol; with them, the page placeholders a
// page copied as it is from the template still carries, so that no placeholder stays in a page:
//   ⑨description⑨, ⑨keywords⑨   the site's w_Description, w_Keywords (table website_extra, trimmed);
//   ⑨content⑨                    in the home page (index.asp, index.htm): w_HomeText, or the
//                                 template's greeting when it is empty; in other pages empty text
//                                 (a column without content);
//   ⑨thispage⑨, ⑨menuid⑨         empty text (a template's column page lying in the folder).
//
//   PageSettings s = ReadPageSettings(connection, member_id);
//   Replacements r = PageSettingsReplacements(s, "index.asp");
//
// Failure: a failing query throws velmora::Error kDatabase. Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>

#include "generator/placeholder_replacer.h"
#include "platform/database/connection.h"

namespace velmora::generator {

// The home page's text when the member has written none.
inline constexpr std::string_view kDefaultHomeText = "<p>欢迎光临本站！本页由网站生成器从模板生成。</p>";

struct PageSettings {
  std::string description;
  std::string keywords;
  std::string home_text;
};

PageSettings ReadPageSettings(Connection& connection, const Variant& member_id);

// True for the home page of a site: "index.asp" or "index.htm" (any case).
bool IsHomePageName(std::string_view file_name);

Replacements PageSettingsReplacements(const PageSettings& settings, std::string_view file_name);

}  // namespace velmora::generator
