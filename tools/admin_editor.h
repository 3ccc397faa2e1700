// Admin_Editor (velmora.Admin_Editor): the online editor of a member's site files. Created at the top
// of the editor's page, it refuses the save when the posted page text (form field "content") carries
// server-side script: the browser goes to the error page and the page stops before it stores the
// text. Any other text (ordinary HTML, client-side <script>), and a request without "content", goes
// on untouched.
//
// Its methods read and save the files of one member's folder "home/<name>" (the member of "m_id",
// else the session's own; see tools/site_owner.h for who may edit which site):
//   Files()           the editable files directly in the folder, sorted by name (a script array);
//   OpenFile(file)    the file's text;
//   SaveFile(file)    stores the form's "content" as the file's text (a POST with the session's
//                     token only) and answers the message to show.
// `file` is a path inside the folder ("about.htm", "css/site.css"): every part a plain name (no "..",
// no leading "/" or ".", no "\" or ":"), ending in one of the editable kinds (.htm, .html, .css,
// .js, .txt, .xml), in an existing folder; no part may be a symbolic link, and a file holds at most
// 512 KiB in the installation's code page. Anything else goes to the error page; nothing is written.
// The file is opened part by part from the member's folder without following links (FileBeneath),
// so a folder swapped for a link while a save runs cannot lead outside; a save replaces the file
// whole (a new file renamed over the old), so a failed write leaves the old text.
//
//   HoldsServerScript("<p>hi</p><script>alert(1)</script>")   // false
//   HoldsServerScript("<!-- # INCLUDE virtual=\"/conn.asp\" -->")   // true
//   EditorFilePath("/srv/www/home/anna", "about.htm")   // "/srv/www/home/anna/about.htm"
//   EditorFilePath("/srv/www/home/anna", "../bob/x.htm")   // nullopt
//
// Thread-safety: one request's thread (HoldsServerScript and EditorFilePath are free of state).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/page_component.h"
#include "tools/file_beneath.h"
#include "tools/site_owner.h"

namespace velmora {

class Admin_Editor : public PageComponent {
 public:
  Admin_Editor();

 protected:
  void OnPageStarted() override;

 private:
  // `file` in the site's folder, reached without following links; refused through the error page
  // (nullopt).
  std::unique_ptr<FileBeneath> FileOf(const std::string& file);
  Variant Files();
  std::string OpenFile(const std::string& file);
  std::string SaveFile(const std::string& file);

  std::optional<SiteOwner> owner_;
  bool owner_taken_ = false;
};

extern const char* const kEditorIncludeMessage;
extern const char* const kEditorFileMessage;
extern const char* const kEditorFileTooLargeMessage;

inline constexpr size_t kMaxEditorFileBytes = 512 * 1024;

// True for the file kinds the editor opens and saves (by the name's ending, any letter case).
bool IsEditableFileKind(std::string_view name);

// The physical path of `file` inside `member_folder` (a physical path), matched without regard to
// letter case, when `file` names an editable file as above: every part a plain name, an editable
// kind, the folder it lies in existing, and no part (the member folder included) a symbolic link.
std::optional<std::string> EditorFilePath(const std::string& member_folder, const std::string& file);

// True when a page holding `text` could run server script, in any letter case and spacing:
//   - "<%" (a script block or directive);
//   - "%>" other than right after a digit (a percentage closing a tag, as in <td width=100%>, is
//     ordinary HTML and cannot start script on its own);
//   - "#include" with any white space between "#" and "include", whatever follows (file, virtual);
//   - a <script> tag whose attributes say runat=server, with or without quotes and spaces.
bool HoldsServerScript(std::string_view text);

}  // namespace velmora
