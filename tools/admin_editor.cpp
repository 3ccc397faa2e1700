/*
 * Lets a site owner list, open and save web page files in their own folder under /home. Opening
 * and saving both go through FileOf, which finds the owner, checks the requested name with
 * EditorFilePath and hands back a FileBeneath, or null when the request is refused. The owner is
 * looked up once per component and shared by all the methods. Submitted content is tested for
 * server script when the page starts, apart from the file checks. Text is converted with the file
 * system's code page in both directions, and each save is written to the audit log.
 */
#include "tools/admin_editor.h"

#include "accounts/audit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/request_guards.h"
#include "platform/component/dispatch.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/host/request.h"
#include "platform/host/server.h"
#include "tools/file_beneath.h"

namespace velmora {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool HoldsScriptBrackets(const std::string& text) {
  if (text.find("<%") != std::string::npos) return true;
  for (size_t at = text.find("%>"); at != std::string::npos; at = text.find("%>", at + 1)) {
    // A "%>" straight after a digit is ordinary HTML, as in <td width=50%>, and is let through. At
    // the start of the text or after any other character it counts as a script end.
    if (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) return true;
  }
  return false;
}

// `lower` is the lower-cased text.
bool HoldsInclude(const std::string& lower) {
  for (size_t at = lower.find('#'); at != std::string::npos; at = lower.find('#', at + 1)) {
    // White space may stand between the # and the word, so "#  include" is found as well. At the
    // end of the text the comparison simply fails.
    size_t i = at + 1;
    while (i < lower.size() && IsSpace(lower[i])) ++i;
    if (lower.compare(i, 7, "include") == 0) return true;
  }
  return false;
}

// `lower` is the lower-cased text. The tag's attributes are read with quotes and white space
// dropped, so runat = 'server', runat="server" and runat=server all read "runat=server".
bool HoldsServerScriptTag(const std::string& lower) {
  for (size_t at = lower.find("<script"); at != std::string::npos; at = lower.find("<script", at + 1)) {
    // For a tag that is never closed, end is npos and everything up to the end of the text is read
    // as its attributes.
    size_t end = lower.find('>', at);
    std::string attributes;
    for (size_t i = at + 7; i < lower.size() && i != end; ++i) {
      char c = lower[i];
      if (!IsSpace(c) && c != '"' && c != '\'' && c != '`') attributes += c;
    }
    if (attributes.find("runat=server") != std::string::npos) return true;
  }
  return false;
}

// Names are compared by their ending, so ".htm" does not cover ".html" and both are listed.
// kEditorFileMessage repeats these kinds to the user and has to be kept in step.
constexpr std::string_view kEditableKinds[] = {".htm", ".html", ".css", ".js", ".txt", ".xml"};

// One part of a path as the editor accepts it: a plain, visible name.
bool IsPlainPart(std::string_view part) {
  // Refusing a leading dot rules out "." and ".." along with hidden files, so a path cannot climb
  // out of the folder.
  if (part.empty() || part.front() == '.') return false;
  for (unsigned char c : part) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
  }
  return true;
}

}  // namespace

const char* const kEditorFileMessage =
    "对不起，只能编辑您网站目录中已有文件夹里的网页文件（.htm、.html、.css、.js、.txt、.xml）！";
// The limit is spelled out in this text, so a change to kMaxEditorFileBytes needs a change here
// too.
const char* const kEditorFileTooLargeMessage = "对不起，文件太大，不能超过 512 KB！";

bool IsEditableFileKind(std::string_view name) {
  std::string lower = ToLowerAscii(name);
  for (std::string_view kind : kEditableKinds) {
    // The name must be longer than the ending: "a.htm" passes, a bare ".htm" does not.
    if (lower.size() > kind.size() && lower.compare(lower.size() - kind.size(), kind.size(), kind) == 0) return true;
  }
  return false;
}

// Returns the path of an existing regular file, or of a new file in an existing folder; anything
// else gives nullopt. A doubled slash, as in "css//a.css", yields an empty part and is refused.
std::optional<std::string> EditorFilePath(const std::string& member_folder, const std::string& file) {
  if (file.empty() || file.size() > 200 || file.front() == '/' || !IsEditableFileKind(file)) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = file.find('/', start);
    std::string part = file.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!IsPlainPart(part)) return std::nullopt;
    parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  struct stat st;
  if (member_folder.empty() || lstat(member_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  // Each part is matched without regard to case and checked in turn, so that no symbolic link on the
  // way can lead out of the folder.
  std::string path = member_folder;
  for (size_t i = 0; i < parts.size(); ++i) {
    path = file_io::ResolvePath(path + "/" + parts[i]);
    bool last = i + 1 == parts.size();
    if (lstat(path.c_str(), &st) != 0) {
      if (!last) return std::nullopt;  // no new folders
      break;
    }
    if (S_ISLNK(st.st_mode)) return std::nullopt;
    if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return std::nullopt;
  }
  return path;
}

const char* const kEditorIncludeMessage =
    "<strong><font color=red>保存文件失败！</font></strong><br>"
    "为了能更安全地为您服务，禁止插入服务器运行脚本代码！";

// Lower-cases once for all three tests, which compare with lower-case text; one match is enough to
// refuse.
bool HoldsServerScript(std::string_view text) {
  std::string lower = ToLowerAscii(text);
  return HoldsScriptBrackets(lower) || HoldsInclude(lower) || HoldsServerScriptTag(lower);
}

Admin_Editor::Admin_Editor() : PageComponent("Admin_Editor") {
  AddMethod("Files", [this](Args&) { return Files(); });
  AddMethod("OpenFile", [this](Args& args) { return Variant(OpenFile(Arg(args, 0).TextOrEmpty())); });
  AddMethod("SaveFile", [this](Args& args) { return Variant(SaveFile(Arg(args, 0).TextOrEmpty())); });
}

// SaveFile does not look for script itself, so this test has to come before it.
void Admin_Editor::OnPageStarted() {
  std::string content = page().request->Form().Item("content").value_or("");
  if (HoldsServerScript(content)) ShowError(kEditorIncludeMessage);
}

std::unique_ptr<FileBeneath> Admin_Editor::FileOf(const std::string& file) {
  // The flag is separate from owner_ so that a lookup that found no owner is remembered too and
  // not repeated.
  if (!owner_taken_) {
    owner_ = TakeSiteOwner();
    owner_taken_ = true;
  }
  if (!owner_) return nullptr;
  std::string folder = file_io::ResolvePath(page().server->MapPath("/home/" + owner_->name));
  std::optional<std::string> path = EditorFilePath(folder, file);
  // The check above matches the letter case of each part; the file is then reached part by part
  // from the folder without following a link, so that a part swapped for a link after the check
  // leads nowhere.
  if (path) {
    std::vector<std::string> parts;
    // Cuts the checked path back into parts below the folder. With folder "/w/home/anna" (12
    // characters) and path "/w/home/anna/css/a.css" (22), start is 13 and gives "css", then 17
    // gives "a.css", then 23 ends the loop.
    for (size_t start = folder.size() + 1; start <= path->size();) {
      size_t slash = path->find('/', start);
      if (slash == std::string::npos) slash = path->size();
      parts.push_back(path->substr(start, slash - start));
      start = slash + 1;
    }
    auto beneath = std::make_unique<FileBeneath>(folder, std::move(parts));
    if (beneath->Reachable()) return beneath;
  }
  ShowError(kEditorFileMessage);
  return nullptr;
}

Variant Admin_Editor::Files() {
  if (!owner_taken_) {
    owner_ = TakeSiteOwner();
    owner_taken_ = true;
  }
  VariantArray names;
  if (!owner_) return Variant::FromArray(names);
  std::string folder = file_io::ResolvePath(page().server->MapPath("/home/" + owner_->name));
  std::vector<std::string> found;
  std::error_code error;
  // Lists only the top level of the folder. The error code makes a folder that cannot be opened
  // give an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    // The link test is needed because is_regular_file follows links and would accept one that
    // points to a file.
    if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
    if (IsPlainPart(name) && IsEditableFileKind(name)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  for (std::string& name : found) names.push_back(Variant(std::move(name)));
  return Variant::FromArray(std::move(names));
}

// An empty result can mean no owner, a refused name, a new file or one over the limit; the
// refusals for name and size also show a message.
std::string Admin_Editor::OpenFile(const std::string& file) {
  std::unique_ptr<FileBeneath> beneath = FileOf(file);
  if (!beneath) return "";
  if (!beneath->Exists()) return "";  // a new file
  std::optional<std::string> bytes = beneath->Read(kMaxEditorFileBytes);
  if (!bytes) {
    ShowError(kEditorFileTooLargeMessage);
    return "";
  }
  return page().server->CreateFileSystem()->code_page().Decode(*bytes);
}

std::string Admin_Editor::SaveFile(const std::string& file) {
  std::unique_ptr<FileBeneath> beneath = FileOf(file);
  if (!beneath) return "";
  std::string content = page().request->Form().Item("content").value_or("");
  std::string bytes = page().server->CreateFileSystem()->code_page().Encode(content);
  // The limit applies to the encoded bytes that will be stored, not to the submitted text, whose
  // length can differ.
  if (bytes.size() > kMaxEditorFileBytes) {
    ShowError(kEditorFileTooLargeMessage);
    return "";
  }
  beneath->Replace(bytes);
  // Recorded after the replacement, so the log entry describes a write that has been carried out;
  // it holds the file name and size, not the content.
  AuditEntry entry = PageAudit(page(), kAuditFileEdit, owner_ ? owner_->id : 0);
  entry.after = "file=" + file + " bytes=" + std::to_string(bytes.size());
  RecordAudit(*page().connection, entry);
  return "文件 " + file + " 已保存。";
}

}  // namespace velmora
