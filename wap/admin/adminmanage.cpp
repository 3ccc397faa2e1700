#include "wap/admin/adminmanage.h"

#include <memory>
#include <optional>
#include <string>

#include "framework/page_context.h"
#include "framework/panel_id.h"
#include "framework/request_guards.h"
#include "framework/sent_value.h"
#include "framework/state_change_guard.h"
#include "framework/text_length.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/host/server.h"
#include "platform/text_stream.h"
#include "wap/framework/wap_page_lifecycle.h"

namespace velmora::wap {
namespace {

std::optional<std::string> FormValue(std::string_view name) {
  return CurrentPage().request->Form().Item(name);
}

// A 16-bit form number (kind, sort key): absent counts as 0; blank or not a number throws.
int16_t FormInteger(std::string_view name) { return Variant::FromOptional(FormValue(name)).ToInteger(); }

// An id: a 32-bit number, so that ids past 32767 reach their rows; absent counts as 0, numeric text
// is rounded (halves to the even neighbour), blank or not a number throws InvalidPanelId.
int32_t IdValue(const std::optional<std::string>& text) { return PanelId(Variant::FromOptional(text)); }

// A class name as stored: spaces trimmed at both ends, then every apostrophe removed.
std::string CleanClassName(const std::optional<std::string>& raw) {
  std::string name = raw.value_or("");
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  std::erase(name, '\'');
  return name;
}

// The class's texts against their columns (wap_classes: classname 100, icon and mark 255
// characters), before any statement; refused through the error page.
bool ClassTextsFit(const std::string& name) {
  if (FitsColumn(name, kMaxClassNameChars) && FitsColumn(FormValue("txticon").value_or(""), kMaxClassIconChars) &&
      FitsColumn(FormValue("mark").value_or(""), kMaxClassIconChars)) {
    return true;
  }
  ShowError(kClassTextTooLongMessage);
  return false;
}

// The member the session works on, or nullopt when the session holds none.
std::optional<int32_t> SessionMemberId() {
  Variant id = CurrentPage().session->Get("userid");
  if (id.IsEmptyOrNull() || (id.IsText() && id.ToText().empty())) return std::nullopt;
  return id.ToLong();
}

void CreateClass(Connection& db, int32_t member_id) {
  const std::string name = CleanClassName(FormValue("classname"));
  if (name.empty() || !ClassTextsFit(name)) return;
  const int16_t kind = FormInteger("type");
  const int16_t sort = FormInteger("sortid");
  const int32_t parent = IdValue(FormValue("ClassID"));
  db.Execute(
      "insert into wap_classes (userid, type, classname, sortid, icon, parentid, mark) values "
      "(?,?,?,?,?,?,?)",
      {Variant(member_id), Variant(kind), Variant(name), Variant(sort),
       Variant(FormValue("txticon").value_or("")), Variant(parent), Variant(FormValue("mark").value_or(""))});
}

void EditClass(Connection& db, int32_t member_id) {
  const std::string name = CleanClassName(FormValue("edtclassname"));
  if (name.empty() || !ClassTextsFit(name)) return;
  const int32_t id = IdValue(SentValue(*CurrentPage().request, "id"));
  const int16_t sort = FormInteger("edtsortid");
  db.Execute("update wap_classes set classname=?, sortid=?, icon=?, mark=? where id=? and userid=?",
             {Variant(name), Variant(sort), Variant(FormValue("txticon").value_or("")),
              Variant(FormValue("mark").value_or("")), Variant(id), Variant(member_id)});
}

void DeleteClass(Connection& db, int32_t member_id) {
  PageContext& page = CurrentPage();
  const int32_t id = IdValue(page.request->QueryString().Item("id"));
  if (page.recordset == nullptr) page.recordset = page.server->CreateRecordset();
  Recordset& count = *page.recordset;
  if (count.IsOpen()) count.Close();
  count.Open("select count(*) from wap_classes where userid=? and id=?", db, CursorType::kKeyset,
             LockType::kReadOnly, {Variant(member_id), Variant(id)});
  if (count.Field(size_t{0}).ToLong() != 1) return;
  db.Execute("delete from wap_contents where cid=?", {Variant(id)});
  db.Execute("delete from wap_classes where id=?", {Variant(id)});
}

// The session's user name is used as one folder name under waphome.
bool IsSingleFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The text inside a double-quoted script string: every double quote doubled.
// Inside the string literal of the entry page's script: quotes doubled, line breaks dropped, and "%>"
// (which would end the script block even inside a string) split into "%" & ">".
std::string InScriptString(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  for (size_t pos = 0; (pos = text.find('"', pos)) != std::string::npos; pos += 2) text.insert(pos, 1, '"');
  for (size_t pos = 0; (pos = text.find("%>", pos)) != std::string::npos; pos += 8) text.replace(pos, 2, "%\" & \">");
  return text;
}

}  // namespace

adminmanage::adminmanage() : ComponentBase("adminmanage") {
  AddMethod("AdminClass_DoAction", [this](Args&) {
    AdminClass_DoAction();
    return Variant();
  });
  AddMethod("AdminManager", [this](Args&) {
    AdminManager();
    return Variant();
  });
  AddMethod("CreateSite", [this](Args&) {
    CreateSite();
    return Variant();
  });
}

void adminmanage::OnStartPage(ScriptingContext& context) {
  started_ = WapAdminStartPage(context);
  if (!started_) return;
  StateChangeCheck check = CheckStateChange("adminmanage");
  started_ = check.goes_on;
  verified_ = check.verified;
}

void adminmanage::OnEndPage() { WapAdminEndPage(); }

void adminmanage::AdminClass_DoAction() {
  PageContext& page = CurrentPage();
  const std::optional<int32_t> member_id = SessionMemberId();
  if (!started_ || !member_id) return;
  Connection& db = *page.connection;
  const std::optional<std::string> submit = FormValue("submit");
  try {
    if (submit == "新建") CreateClass(db, *member_id);
    if (submit == "保存") EditClass(db, *member_id);
    if (page.request->QueryString().Item("act") == "del") DeleteClass(db, *member_id);
  } catch (const InvalidPanelId&) {
    ShowError(kInvalidIdMessage);
  }
}

void adminmanage::CreateSite() {
  PageContext& page = CurrentPage();
  if (!started_) return;
  if (!verified_) {
    ShowError(kStateChangeRefusedMessage);
    return;
  }
  const std::string name = page.session->Get("username").TextOrEmpty();
  if (!IsSingleFolderName(name)) return;
  const std::string site = page.server->MapPath("waphome/" + name);
  std::unique_ptr<FileSystem> fs = page.server->CreateFileSystem();
  if (!fs->FolderExists(site)) fs->CreateFolder(site);
  if (!fs->FolderExists(site + "/upfile")) fs->CreateFolder(site + "/upfile");

  const Variant member_id = page.session->Get("userid");
  std::string templete;
  {
    Recordset setting;
    setting.Open("select templeteid from wap_setting where userid=?", *page.connection, CursorType::kKeyset,
                 LockType::kReadOnly, {member_id});
    if (!setting.Eof()) templete = setting.Field("templeteid").TextOrEmpty();
    setting.Close();
  }
  fs->CopyFile(page.server->MapPath("/") + "/wapTemplete/" + templete + "/*.*", site, true);

  std::unique_ptr<TextStream> entry = fs->CreateTextFile(site + "\\index.asp", true);
  entry->WriteLine("<%");
  entry->WriteLine("'Create by Morwick");
  entry->WriteLine("response.Redirect(\"" + InScriptString(SiteAddress()) + "/wap/index.asp?userid=" +
                   InScriptString(member_id.TextOrEmpty()) + "&username=" + InScriptString(name) + "\")");
  entry->Write("%>");
  entry->Close();
}

}  // namespace velmora::wap
