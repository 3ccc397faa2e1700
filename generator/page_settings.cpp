/*
 * Loads one member's page texts once and turns them into a replacement list per page, where the
 * file name alone decides what the content placeholder becomes.
 */
#include "generator/page_settings.h"

#include "generator/generator_text.h"
#include "platform/component/dispatch.h"

namespace velmora::generator {

PageSettings ReadPageSettings(Connection& connection, const Variant& member_id) {
  PageSettings settings;
  QueryResult rows =
      connection.Select("select w_Description, w_Keywords, w_HomeText from website_extra where m_id=?", {member_id});
  // A member without a row keeps three empty texts, so its home page still gets the default
  // greeting.
  if (rows.rows.empty()) return settings;
  settings.description = TrimmedText(rows.rows[0][0]);
  settings.keywords = TrimmedText(rows.rows[0][1]);
  settings.home_text = TrimmedText(rows.rows[0][2]);
  return settings;
}

bool IsHomePageName(std::string_view file_name) {
  std::string lower = ToLowerAscii(std::string(file_name));
  return lower == "index.asp" || lower == "index.htm";
}

Replacements PageSettingsReplacements(const PageSettings& settings, std::string_view file_name) {
  std::string content;
  // Trimming has already made a text of spaces only empty, so it gives the greeting too;
  // "news.htm" keeps empty content.
  if (IsHomePageName(file_name)) content = settings.home_text.empty() ? std::string(kDefaultHomeText) : settings.home_text;
  // Order matters: a ⑨keywords⑨ inside the description is itself replaced by the next pair.
  return {{std::string(kDescription), settings.description},
          {std::string(kKeywords), settings.keywords},
          {std::string(kContent), content},
          {std::string(kThisPage), ""},
          {std::string(kMenuId), ""}};
}

}  // namespace velmora::generator
