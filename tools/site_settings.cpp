/*
 * Lets a member's site settings be read, saved and applied, and lets the site move to another
 * template. The owner taken at page start decides which rows and folders the methods touch.
 * DoAction opens a transaction and hands over to Save or SwitchTemplet, which check the form,
 * update the rows and regenerate the site; only a non-empty message from them leads to the commit.
 * Files take no part in the transaction, so Save takes back its own uploads on failure and queues
 * replaced pictures for DoAction to delete after the commit.
 */
#include "tools/site_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "framework/request_guards.h"
#include "generator/create_web_site.h"
#include "generator/folder_names.h"
#include "generator/page_settings.h"
#include "generator/site_changes.h"
#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/host/request.h"
#include "platform/host/server.h"
#include "tools/admin_editor.h"
#include "tools/member_columns.h"
#include "tools/member_upload.h"
#include "tools/typed_text.h"

namespace velmora {

const char* const kSettingsTextMessage =
    "对不起，网站标题、公司名称、说明、关键字和备案号不能太长，也不能含有引号、尖括号或反斜杠；网站标题不能为空！";
const char* const kSettingsPictureMessage = "对不起，标志、横幅和公司图片只能选用本网站 images 目录中的图片！";
const char* const kSettingsAddressMessage =
    "对不起，链接地址只能是本网站的页面文件名，或以 http:// 或 https:// 开头、不含空格、引号和尖括号的地址！";
const char* const kSettingsTooLongMessage = "对不起，页脚不能超过 2000 字，首页内容不能超过 64 KB！";
const char* const kSettingsTempletMessage = "对不起，没有这个模板！";
const char* const kSettingsNoSiteMessage = "对不起，该会员还没有网站！";
const char* const kSettingsSavedMessage = "网站设置已保存，网站已重新生成。";
const char* const kSettingsTempletSwitchedMessage = "模板已更换，网站已按新模板重新生成，栏目内容不变。";

namespace {

// An absent field and a blank one both come back as "", so callers cannot tell them apart.
std::string FormText(std::string_view name) {
  return TrimTypedText(CurrentPage().request->Form().Item(name).value_or(""));
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so limits apply to
// characters: "网站" is six bytes and counts as 2.
size_t Utf8Chars(const std::string& text) {
  size_t chars = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

// Judges by the text from the last dot, in any letter case: "logo.PNG" passes, "logo.png.txt" does
// not. Save asks for movie_too only for the banner.
bool IsPictureName(const std::string& name, bool movie_too) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = ToLowerAscii(name.substr(dot));
  return extension == ".gif" || extension == ".jpg" || extension == ".jpeg" || extension == ".png" ||
         extension == ".webp" || (movie_too && extension == ".swf");
}

// The columns of the website row a page may read through Setting.
const std::set<std::string>& SettingColumns() {
  // The names must stay lower case, because Setting lowers the requested name before looking it up
  // here.
  static const std::set<std::string> columns = {
      "w_templet", "w_logo", "w_logohref", "w_logotitle", "w_usercomtext", "w_companytext", "w_company",
      "w_banner", "w_title", "w_footnote", "w_icp", "w_icphref"};
  return columns;
}

// A picture uploaded on the settings page, as the website row holds it: "upfile/" and a name the
// upload chose (lower-case letters, digits, dashes and dots, not starting with a dot).
bool IsUploadedSettingPicture(const std::string& value) {
  const std::string prefix = "upfile/";
  // The 100-byte limit counts the seven bytes of the prefix, which leaves 93 for the name; the
  // size comparison refuses a bare "upfile/".
  if (value.compare(0, prefix.size(), prefix) != 0 || value.size() == prefix.size() || value.size() > 100) return false;
  if (value[prefix.size()] == '.') return false;
  for (size_t i = prefix.size(); i < value.size(); ++i) {
    const char c = value[i];
    // With no slash among the accepted characters, the value can only name a file directly in
    // upfile. Capitals are refused too, so "upfile/a.PNG" fails here although IsPictureName would
    // take it.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return IsPictureName(value, false);
}

// The columns kept beside the website row, in website_extra.
const std::set<std::string>& ExtraColumns() {
  // Kept as a set of its own because Setting chooses the table by which set holds the name.
  static const std::set<std::string> columns = {"w_description", "w_keywords", "w_hometext"};
  return columns;
}

}  // namespace

bool IsPlainSettingText(const std::string& text, size_t max_chars) {
  if (Utf8Chars(text) > max_chars) return false;
  for (unsigned char c : text) {
    // The loop reads unsigned bytes: as signed chars, the bytes of Chinese text would be negative
    // and fall under the 0x20 test. That test also refuses tabs and line breaks, so the text stays
    // on one line.
    if (c < 0x20 || c == 0x7F || c == '\'' || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  }
  return true;
}

bool IsSettingAddress(const std::string& text) {
  if (text.empty() || IsValidColumnFileName(text)) return true;
  std::string lower = ToLowerAscii(text);
  size_t scheme = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : 0;
  if (scheme == 0 || text.size() == scheme || text.size() > 255) return false;
  for (unsigned char c : text) {
    // Stricter than IsPlainSettingText: the space, the backquote and every byte outside ASCII are
    // refused, so a Chinese path has to be typed percent-encoded.
    if (c <= 0x20 || c >= 0x7F || c == '\'' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`') return false;
  }
  return true;
}

SiteSettings::SiteSettings() : PageComponent("SiteSettings") {
  AddMethod("DoAction", [this](Args&) { return Variant(DoAction()); });
  AddMethod("Setting", [this](Args& a) { return Setting(Arg(a, 0).TextOrEmpty()); });
  // A line feed follows each name, the last one included, so a caller that splits the text gets an
  // empty final piece.
  AddMethod("Pictures", [this](Args&) {
    std::string lines;
    for (const std::string& picture : PictureList()) lines += picture + "\n";
    return Variant(lines);
  });
  AddMethod("Templates", [this](Args&) { return Templates(); });
  AddMethod("Editions", [this](Args&) { return Editions(); });
  AddMethod("Fill", [this](Args&) {
    Fill();
    return Variant();
  });
}

// Runs before the script's calls. The methods open to scripts test owner_ first; HasSite,
// CurrentTemplet, UploadedPicturesInUse and UploadAddress use it unchecked and may be called only
// after such a test.
void SiteSettings::OnPageStarted() { owner_ = TakeSiteOwner(); }

Variant SiteSettings::GetProperty(std::string_view name) {
  if (!owner_) return Variant();
  if (EqualsIgnoreCase(name, "MemberId")) return Variant(owner_->id);
  if (EqualsIgnoreCase(name, "MemberName")) return Variant(owner_->name);
  if (EqualsIgnoreCase(name, "Templet")) return Variant(CurrentTemplet());
  if (EqualsIgnoreCase(name, "OwnSite")) {
    Variant own = page().session->Get("UserID");
    // A session value that is missing or not numeric answers false and is not converted.
    return Variant(!own.IsEmptyOrNull() && own.IsNumeric() && own.ToDouble() == owner_->id);
  }
  return PageComponent::GetProperty(name);
}

bool SiteSettings::HasSite() {
  return page().connection->Scalar("select count(*) from website where m_id=?", {Variant(owner_->id)}).ToLong() != 0;
}

std::string SiteSettings::CurrentTemplet() { return SiteTemplet(*page().connection, owner_->id); }

Variant SiteSettings::Setting(const std::string& column) {
  if (!owner_) return Variant(std::string());
  const std::string lower = ToLowerAscii(column);
  // A column name cannot be bound as a parameter, so it is joined into the statement; only names
  // found in one of the two sets get that far. An unknown name reads as "" and runs no query.
  const char* table = SettingColumns().count(lower) ? "website" : ExtraColumns().count(lower) ? "website_extra" : nullptr;
  if (table == nullptr) return Variant(std::string());
  QueryResult rows = page().connection->Select("select " + lower + " from " + table + " where m_id=?",
                                               {Variant(owner_->id)});
  // A missing row, such as a site without a website_extra row, reads as empty text just like a
  // null column.
  if (rows.rows.empty() || rows.rows[0][0].IsEmptyOrNull()) return Variant(std::string());
  return Variant(rows.rows[0][0].TextOrEmpty());
}

std::vector<std::string> SiteSettings::PictureList() {
  std::vector<std::string> pictures;
  if (!owner_) return pictures;
  // The site's images folder, and its template's, which every generation copies into it.
  std::set<std::string> names;
  // Both folders feed one set, so a logo.gif present in each is offered once, and the list comes
  // out sorted.
  for (const std::string& virtual_folder : {"/home/" + owner_->name + "/images", "/Templet/" + CurrentTemplet() + "/images"}) {
    if (virtual_folder.find("..") != std::string::npos) continue;
    std::filesystem::path folder = file_io::ResolvePath(page().server->MapPath(virtual_folder));
    std::error_code error;
    // With the error argument, a folder that does not exist yields an empty iteration instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      // Only plain files (no links) with names the pages can carry as they are.
      if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
      // The space needs its own test because IsPlainSettingText allows it: "my logo.gif" is left
      // out.
      if (IsPictureName(name, true) && IsPlainSettingText(name, 100) && name.find(' ') == std::string::npos) {
        names.insert("images/" + name);
      }
    }
  }
  // The pictures uploaded on this page that the site uses now (a replaced one is removed).
  for (const std::string& picture : UploadedPicturesInUse()) names.insert(picture);
  pictures.assign(names.begin(), names.end());
  return pictures;
}

std::vector<std::string> SiteSettings::UploadedPicturesInUse() {
  std::vector<std::string> pictures;
  QueryResult rows =
      page().connection->Select("select w_Logo, w_Company, w_Banner from website where m_id=?", {Variant(owner_->id)});
  if (rows.rows.empty()) return pictures;
  // The stored names are relative to this folder.
  const std::string folder = MemberFolderPath(page().server->MapPath("/"), *owner_);
  for (const Variant& column : rows.rows[0]) {
    const std::string value = TrimTypedText(column.TextOrEmpty());
    struct stat st {};
    // The order matters: the value's form is checked before it is joined to a path. lstat does not
    // follow links, so a link is not taken for a regular file. The search keeps a picture used as
    // both logo and banner from being listed twice.
    if (IsUploadedSettingPicture(value) && lstat((folder + "/" + value).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::find(pictures.begin(), pictures.end(), value) == pictures.end()) {
      pictures.push_back(value);
    }
  }
  return pictures;
}

std::string SiteSettings::UploadAddress(const std::string& picture) {
  const std::string web_root = page().server->MapPath("/");
  // Cuts the web root off the front of the member's folder path, which must therefore begin with
  // it: root "/srv/www" and folder "/srv/www/Home/anna" give "/Home/anna/upfile/a.png" for
  // "upfile/a.png".
  return MemberFolderPath(web_root, *owner_).substr(web_root.size()) + "/" + picture;
}

Variant SiteSettings::Templates() {
  if (!owner_) return Variant();
  return Variant(std::shared_ptr<Dispatch>(
      page().connection->Query("select distinct tm_templet from Templet_Menu order by tm_templet")));
}

Variant SiteSettings::Editions() {
  if (!owner_) return Variant();
  std::string base = owner_->name;
  // Reduces the name to its base, so that each edition gives the same list: "anna_Eng" becomes
  // "anna", and the query then asks for "anna" and its four suffixed names. At most one suffix is
  // removed, and a name that is nothing but a suffix is kept.
  for (const char* suffix : {"_Big5", "_Eng", "_Kor", "_Jap"}) {
    const std::string tail(suffix);
    if (base.size() > tail.size() && base.compare(base.size() - tail.size(), tail.size(), tail) == 0) {
      base.resize(base.size() - tail.size());
      break;
    }
  }
  // The join leaves out names that have no website row.
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select m.id, m.m_name from member m join website w on w.m_id = m.id where m.m_name in (?, ?, ?, ?, ?) "
      "order by m.id",
      {Variant(base), Variant(base + "_Big5"), Variant(base + "_Eng"), Variant(base + "_Kor"),
       Variant(base + "_Jap")})));
}

std::string SiteSettings::DoAction() {
  if (!owner_) return "";
  const std::string act = FormText("act");
  if (!HasSite()) {
    ShowError(kSettingsNoSiteMessage);
    return "";
  }
  // Opened before either action so that their statements and the regeneration succeed or fail
  // together; the returns below leave it uncommitted.
  Transaction transaction(*page().connection);
  std::string message;
  if (act == "save") {
    message = Save();
  } else if (act == "templet") {
    message = SwitchTemplet();
  } else {
    ShowError(kColumnActionMessage);
  }
  // SwitchTemplet answers its message even when the regeneration has ended the response, so both
  // signs are checked before the commit.
  if (message.empty() || page().response->ended()) return "";
  transaction.Commit();
  // A deleted file cannot be rolled back. Deleting before the commit could leave the old row
  // naming a picture that is gone.
  for (const std::string& picture : replaced_uploads_) {
    RemoveMemberUpload(page().server->MapPath("/"), *owner_, UploadAddress(picture));
  }
  // Keeps a second DoAction on the same object from removing these files again.
  replaced_uploads_.clear();
  return message;
}

std::string SiteSettings::Save() {
  const std::string title = FormText("title");
  const std::string company_text = FormText("company_text");
  const std::string logo_title = FormText("logo_title");
  const std::string icp = FormText("icp");
  const std::string description = FormText("description");
  const std::string keywords = FormText("keywords");
  // Only the title is required; the other texts may be empty.
  if (title.empty() || !IsPlainSettingText(title, 100) || !IsPlainSettingText(company_text, 100) ||
      !IsPlainSettingText(logo_title, 100) || !IsPlainSettingText(icp, 50) ||
      !IsPlainSettingText(description, 200) || !IsPlainSettingText(keywords, 200)) {
    ShowError(kSettingsTextMessage);
    return "";
  }
  // A picture sent in a file field beside a picker takes the picker's place; an uploaded company
  // picture also shows the company as that picture.
  const Request& request = *page().request;
  const UploadedFile* logo_file = request.File("logo_file");
  const UploadedFile* company_file = request.File("company_file");
  const UploadedFile* banner_file = request.File("banner_file");
  // Any mode other than "picture", a missing one included, means text, unless a company picture is
  // uploaded.
  const bool company_as_text = FormText("company_mode") != "picture" && company_file == nullptr;
  std::string logo = FormText("logo");
  std::string banner = FormText("banner");
  std::string company_picture = FormText("company_picture");
  // Read before the row is updated, so the uploaded pictures now in use count as offered and an
  // unchanged form can send them back.
  const std::vector<std::string> pictures = PictureList();
  auto offered = [&](const std::string& picture, bool movie_too) {
    // The list also holds .swf files for the banner, so the type is tested again for each setting.
    return std::find(pictures.begin(), pictures.end(), picture) != pictures.end() && IsPictureName(picture, movie_too);
  };
  // Without an upload, logo and banner must be on the list, so an empty one is refused. The
  // company picture may be empty in text mode, but a name sent along must still be on the list
  // because it is stored all the same.
  if ((!logo_file && !offered(logo, false)) || (!banner_file && !offered(banner, true)) ||
      (!company_file && !company_as_text && !offered(company_picture, false)) ||
      (!company_file && company_as_text && !company_picture.empty() && !offered(company_picture, false))) {
    ShowError(kSettingsPictureMessage);
    return "";
  }
  const std::string logo_href = FormText("logo_href");
  const std::string icp_href = FormText("icp_href");
  if (!IsSettingAddress(logo_href) || !IsSettingAddress(icp_href)) {
    ShowError(kSettingsAddressMessage);
    return "";
  }
  const std::string footnote = FormText("footnote");
  const std::string home_text = FormText("home_text");
  // The footer is measured in characters, the home text in bytes.
  if (Utf8Chars(footnote) > 2000 || home_text.size() > kMaxColumnContentBytes) {
    ShowError(kSettingsTooLongMessage);
    return "";
  }
  // The footer and the home page's text are markup of the member's pages; they may not plant server
  // script there.
  if (HoldsServerScript(footnote) || HoldsServerScript(home_text)) {
    ShowError(kEditorIncludeMessage);
    return "";
  }
  // The uploads last, once everything typed is accepted; one refused takes back those stored before
  // it, so that nothing of a refused form stays.
  const std::vector<std::string> used_before = UploadedPicturesInUse();
  std::vector<std::string> stored;
  // Captures the list by reference, so each call removes whatever has been stored up to that
  // moment.
  auto take_back = [&] {
    for (const std::string& picture : stored) {
      RemoveMemberUpload(page().server->MapPath("/"), *owner_, UploadAddress(picture));
    }
  };
  // Each file is paired with the variable that holds its picker value. Storing overwrites that
  // variable, so the update below writes the new name without a separate case.
  for (auto [file, target] : {std::pair{logo_file, &logo}, std::pair{company_file, &company_picture},
                              std::pair{banner_file, &banner}}) {
    if (!file) continue;
    UploadOutcome up =
        StoreMemberUpload(*page().connection, page().server->MapPath("/"), *owner_, *file, UploadKind::kPicture);
    if (!up.message.empty()) {
      take_back();
      ShowError(up.message);
      return "";
    }
    *target = "upfile/" + up.name;
    stored.push_back(*target);
  }
  try {
    page().connection->Execute(
        "update website set w_Title=?, w_UserComText=?, w_CompanyText=?, w_Company=?, w_Logo=?, w_LogoHref=?, "
        "w_LogoTitle=?, w_Banner=?, w_FootNote=?, w_ICP=?, w_ICPHref=? where m_id=?",
        {Variant(title), Variant(int32_t{company_as_text ? 1 : 0}), Variant(company_text), Variant(company_picture),
         Variant(logo), Variant(logo_href), Variant(logo_title), Variant(banner), Variant(footnote), Variant(icp),
         Variant(icp_href), Variant(owner_->id)});
    // Delete and insert together replace the row whether or not the site had one.
    page().connection->Execute("delete from website_extra where m_id=?", {Variant(owner_->id)});
    page().connection->Execute(
        "insert into website_extra (m_id, w_Description, w_Keywords, w_HomeText) values (?, ?, ?, ?)",
        {Variant(owner_->id), Variant(description), Variant(keywords), Variant(home_text)});
    CreateWebSite generation;
    // Runs after both tables are written, so the pages are built from the new values.
    generation.RegenerateSite(Variant(owner_->id), owner_->name, {.refresh_pages = true, .switch_templet = false});
  } catch (...) {
    // The rollback does not reach the files, so they are removed here before the exception goes on
    // to DoAction, which then does not commit.
    take_back();
    throw;
  }
  // A regeneration can also stop by ending the response without throwing; that counts as a failure
  // too.
  if (page().response->ended()) {
    take_back();
    return "";
  }
  // A picture uploaded here before that no setting uses any more goes once the change is committed,
  // so that it does not fill the space.
  const std::vector<std::string> used_now = UploadedPicturesInUse();
  for (const std::string& picture : used_before) {
    // If the logo changes from a.png to b.png, a.png is queued only when neither the banner nor
    // the company picture still names it. A company picture kept in text mode counts as used.
    if (std::find(used_now.begin(), used_now.end(), picture) == used_now.end()) replaced_uploads_.push_back(picture);
  }
  return kSettingsSavedMessage;
}

std::string SiteSettings::SwitchTemplet() {
  Connection& db = *page().connection;
  const std::string templet = FormText("templet");
  // The name's form is checked first, since it becomes part of a path below. A template counts as
  // known only when it has menu rows and its folder exists.
  bool known = generator::IsFolderName(templet) &&
               db.Scalar("select count(*) from Templet_Menu where tm_templet=?", {Variant(templet)}).ToLong() > 0;
  if (known) {
    std::error_code error;
    known = std::filesystem::is_directory(file_io::ResolvePath(page().server->MapPath("/Templet/" + templet)), error);
  }
  if (!known) {
    ShowError(kSettingsTempletMessage);
    return "";
  }
  // Each menu item takes the new template's column page of the same file name, else the first one of
  // the same module; an item the new template has no page for keeps its row (ChangeTemplet disables
  // it) and its content.
  QueryResult items = db.Select(
      "select m.id, t.tm_href, t.l_code from menu m join Templet_Menu t on t.id = m.tm_id where m.m_id=?",
      {Variant(owner_->id)});
  for (const auto& item : items.rows) {
    // Scalar takes the first row, so the order by makes the lowest id win when several pages share
    // a file name.
    Variant target = db.Scalar(
        "select id from Templet_Menu where tm_templet=? and lower(trim(tm_href))=lower(trim(?)) order by id",
        {Variant(templet), item[1]});
    if (target.IsEmptyOrNull()) {
      // Tried only when no file name matches: an item on a page the new template lacks moves to
      // the lowest-id page with the same l_code.
      target = db.Scalar("select id from Templet_Menu where tm_templet=? and trim(l_code)=trim(?) order by id",
                         {Variant(templet), item[2]});
    }
    if (!target.IsEmptyOrNull()) {
      db.Execute("update menu set tm_id=? where id=? and m_id=?",
                 {Variant(static_cast<int32_t>(target.ToLong())), item[0], Variant(owner_->id)});
    }
  }
  // The row must name the new template before the regeneration starts.
  db.Execute("update website set w_templet=? where m_id=?", {Variant(templet), Variant(owner_->id)});
  CreateWebSite generation;
  generation.RegenerateSite(Variant(owner_->id), owner_->name, {.refresh_pages = true, .switch_templet = true});
  return kSettingsTempletSwitchedMessage;
}

void SiteSettings::Fill() {
  if (!owner_ || !HasSite()) return;
  std::unique_ptr<FileSystem> fs = page().server->CreateFileSystem();
  generator::SiteChanges site(*fs);
  const std::string folder = site.Root(page().server->MapPath("/home/" + owner_->name));
  const generator::PageSettings settings = generator::ReadPageSettings(*page().connection, Variant(owner_->id));
  for (const std::string& name : site.RootFiles(folder)) {
    if (EqualsIgnoreCase(name, "conn.asp")) continue;
    // The length test comes first because size() - 4 would wrap around for a shorter name and make
    // substr throw.
    if (name.size() < 4 || (name.substr(name.size() - 4) != ".htm" && name.substr(name.size() - 4) != ".asp")) continue;
    site.Rewrite(site.Path(folder, name), generator::PageSettingsReplacements(settings, name));
  }
  // The rewrites go through one SiteChanges object, and this call completes them after the last
  // page.
  site.Commit();
}

}  // namespace velmora
