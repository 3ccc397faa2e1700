/*
 * Copies a template's column page into a member folder, and switches a member's menu rows on or
 * off by whether the template holds their page. The copy joins the gathered site changes, while
 * the switching looks at the disk directly and updates the database row by row.
 */
#include "generator/column_pages.h"

#include "generator/folder_names.h"
#include "generator/generator_text.h"
#include "platform/database/recordset.h"

namespace velmora::generator {

bool CopyColumnPage(SiteChanges& site, const SiteFolders& folders, std::string_view source,
                    std::string_view destination) {
  if (!IsPlainPageName(destination) || !IsPageInsideFolder(source)) return false;
  std::string from = site.Path(folders.templet, source);
  if (!site.FileExists(from)) return false;
  site.CopyFile(from, site.Path(folders.member, destination));
  return true;
}

int64_t MatchMenuToTemplet(Connection& connection, const FileSystem& fs, const Server& server,
                           const Variant& member_id, std::string_view templet) {
  // The item's id comes along so that each update names exactly one menu row.
  Recordset items;
  // The loop needs a true record count, which a keyset cursor can give; in ADO a forward-only
  // cursor reports -1.
  items.Open("select id, tm_href, mn_enable from v_menu_templet where m_id=? order by mn_index", connection,
             CursorType::kKeyset, LockType::kReadOnly, {member_id});
  int64_t count = items.RecordCount();
  for (int64_t i = 0; i < count; ++i, items.MoveNext()) {
    std::string href = TrimmedText(items.Field("tm_href"));
    // The name test comes first, so an href it rejects is never mapped to a path, and its item is
    // disabled.
    bool present = IsPageInsideFolder(href) &&
                   fs.FileExists(server.MapPath("templet/" + std::string(templet) + "/" + href));
    connection.Execute("update menu set mn_enable=? where id=?",
                       {Variant(static_cast<int16_t>(present ? 1 : 0)), items.Field("id")});
  }
  items.Close();
  return count;
}

}  // namespace velmora::generator
