// MemberColumns (velmora.MemberColumns): the column administration of a member's site. Columns are
// the member's menu items (table `menu`, two levels); each one is made from one column page of the
// site's template (`Templet_Menu`), which decides its kind (free page, products, news, jobs,
// guestbook), and carries the text that fills its page's content placeholder.
//
//   var cols = Server.CreateObject("velmora.MemberColumns");   // the site of m_id, else the session's
//   if (posted) message = cols.DoAction();    // POST with the session's token only
//   var rs = cols.Columns();                  // top-level columns, each followed by its sub-columns
//   var kinds = cols.ColumnPages();           // the column pages the site's template offers
//   var sites = cols.Sites();                 // id, m_name of every site the caller may manage
//
// DoAction reads the form field "act" and does one of:
//   add      name, tm_id, href, parent (0: top level), content: a new enabled column, last of its level;
//   edit     id, name, tm_id, content (the page's file name stays);
//   up, down id: swaps the column with its neighbour on the same level;
//   enable, disable  id;
//   remove   id: the column, its sub-columns and their pages in the member's folder.
// (The action words avoid the SQL words that the request keyword filter refuses.) After a change it
// regenerates the site (as velmora.CreateWebSite with c and js: menus, column pages,
// admin/folder.asp, const.asp, common/init.js), so that the change shows at once; a member without a
// website row yet gets its columns at its first generation. It answers the message to show.
// Anything refused (a column of another site, a bad name or file name, a kind the template does not
// offer, server script in the content) goes to the error page through ShowError and changes
// nothing; each action's statements run in one transaction.
//
// Properties: MemberId, MemberName, OwnSite (true when the site is the session's own working
// member).
// Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/page_component.h"
#include "tools/site_owner.h"

namespace velmora {

extern const char* const kColumnNameMessage;
extern const char* const kColumnFileNameMessage;
extern const char* const kColumnFileTakenMessage;
extern const char* const kColumnKindMessage;
extern const char* const kColumnMissingMessage;
extern const char* const kColumnParentMessage;
extern const char* const kColumnContentTooLongMessage;
extern const char* const kColumnActionMessage;
extern const char* const kColumnRegeneratedMessage;
extern const char* const kColumnNoSiteYetMessage;

inline constexpr size_t kMaxColumnNameChars = 50;
inline constexpr size_t kMaxColumnContentBytes = 64 * 1024;

// A column name the generated menu script and pages can carry as they are: 1 to 50 characters, none
// of them a quote, angle bracket, backslash or control character.
bool IsValidColumnName(const std::string& name);
// A page file name directly in the member's folder: letters, digits, "_" and "-", then ".asp", ".htm" or
// ".html"; at most 100 characters.
bool IsValidColumnFileName(const std::string& name);

class MemberColumns : public PageComponent {
 public:
  MemberColumns();
  Variant GetProperty(std::string_view name) override;

 protected:
  void OnPageStarted() override;

 private:
  struct Column {
    int32_t id = 0;
    int32_t parent = 0;
    std::string href;
  };

  std::string DoAction();
  Variant Columns();
  Variant ColumnPages();
  Variant Sites();

  std::string Add();
  std::string Edit();
  std::string Move(bool up);
  std::string Enable(bool on);
  std::string Delete();
  // Regenerates the site after a change; answers the sentence that says so.
  std::string Regenerate();

  // The column named by the form's "id"; refused (nullopt) when it is not a column of this site.
  std::optional<Column> PostedColumn();
  // The posted name, kind and content, checked; nullopt when refused.
  struct Details {
    std::string name;
    int32_t tm_id = 0;
    std::string content;
  };
  std::optional<Details> PostedDetails();
  std::string Templet();
  void DeletePage(const std::string& href);

  std::optional<SiteOwner> owner_;
  // Pages of the columns a removal deleted, removed from the folder once the removal is committed.
  std::vector<std::string> deleted_pages_;
};

}  // namespace velmora
