/*
 * Takes the bytes of a posted file through a fixed row of checks (presence, size, detected type,
 * space, upload folder) and writes them under a generated name, or answers a message and writes no
 * file. One table of media types decides both whether a type is accepted and which extension the
 * stored name gets. The address handed back is the folder's path with the web root cut off.
 * Removal builds the same prefix again to decide whether an address lies in the owner's upload
 * folder, so both directions must keep forming it alike.
 */
#include "tools/member_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/file_type.h"
#include "platform/random_text.h"
#include "tools/file_beneath.h"
#include "tools/member_folder.h"

namespace velmora {
namespace {

constexpr char kUploadFolder[] = "upfile";

// A row with picture true is accepted by both upload kinds; with false it is accepted for
// downloads alone.
struct TypeExtension {
  std::string_view type;
  std::string_view extension;
  bool picture;
};

// UploadExtension compares the detected type with these texts exactly, and a type without a row is
// refused.
constexpr TypeExtension kTypes[] = {
    {"image/jpeg", ".jpg", true},
    {"image/png", ".png", true},
    {"image/gif", ".gif", true},
    {"image/webp", ".webp", true},
    {"application/pdf", ".pdf", false},
    {"application/zip", ".zip", false},
    {"text/plain", ".txt", false},
    {"application/msword", ".doc", false},
    {"application/vnd.ms-excel", ".xls", false},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx", false},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx", false},
};

// "upfile" in the member's folder, made when missing; false when something that is no folder (a
// symbolic link among them) is in its place.
bool EnsureUploadFolder(const std::string& member_folder) {
  const std::string path = member_folder + "/" + kUploadFolder;
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is not taken for the folder it points to.
  // EEXIST from mkdir is let through because another request may have made the folder in between;
  // the second lstat then decides by what is there.
  if (lstat(member_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (mkdir(member_folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (lstat(member_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DatePart() {
  std::string text = DateTime::Now().ToSqlText();  // "2025-03-01 12:00:00"; only names the file
  std::string digits;
  // The first eight digits are year, month and day: "2025-03-01 12:00:00" gives "20250301".
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() == 8) break;
  }
  return digits;
}

// No slash or backslash passes, so the name cannot lead out of the folder, and refusing a leading
// dot rules out "." and "..". A stored name such as "20250301-9f3c0a5e7d21b4c8.jpg" has 29
// characters, well within the 64.
bool IsStoredName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!plain) return false;
  }
  return name.front() != '.';
}

// The folder's address from the web root ("/Home/anna"); the folder lies under the web root.
std::string AddressOf(const std::string& web_root, const std::string& folder) {
  // Cuts by the root's length alone, so letter case does not matter here, but folder must be at
  // least as long as web_root.
  return folder.substr(web_root.size());
}

}  // namespace

// Throws for a name that is not one folder name before the name is joined to the path; a caller
// that wants a plain refusal has to test the name first, as RemoveMemberUpload does.
std::string MemberFolderPath(const std::string& web_root, const SiteOwner& owner) {
  RequireMemberFolderName(owner.name);
  FileSystem files{CodePage()};
  return files.Resolve(web_root + "/home/" + owner.name);
}

std::string UploadExtension(std::string_view media_type, UploadKind kind) {
  for (const TypeExtension& t : kTypes) {
    if (t.type == media_type && (t.picture || kind == UploadKind::kDownload)) return std::string(t.extension);
  }
  return "";
}

UploadOutcome StoreMemberUpload(Connection& connection, const std::string& web_root, const SiteOwner& owner,
                                const UploadedFile& file, UploadKind kind) {
  UploadOutcome out;
  const bool picture = kind == UploadKind::kPicture;
  if (file.bytes.empty()) {
    out.message = kUploadMissingMessage;
    return out;
  }
  // The limit itself still passes: a picture of exactly 1,048,576 bytes is accepted.
  if (file.bytes.size() > (picture ? kMaxPictureBytes : kMaxDownloadBytes)) {
    out.message = picture ? kUploadPictureTooLargeMessage : kUploadDownloadTooLargeMessage;
    return out;
  }
  out.type = FileTypeOf(file.bytes);
  std::string extension = UploadExtension(out.type, kind);
  if (extension.empty()) {
    out.message = picture ? kUploadPictureTypeMessage : kUploadDownloadTypeMessage;
    return out;
  }

  const std::string folder = MemberFolderPath(web_root, owner);
  Variant space = connection.Scalar("select ms_megabytes from member_space where m_id=?", {Variant(owner.id)});
  // A negative allowance counts as 0; without that, the cast to unsigned below would turn it into
  // a huge one. No row gives 100 megabytes, which is 104,857,600 bytes.
  const int64_t megabytes = space.IsEmptyOrNull() ? kDefaultSpaceMegabytes : std::max<int64_t>(0, space.ToLong());
  const uint64_t allowance_bytes = static_cast<uint64_t>(megabytes) * 1024 * 1024;
  // The whole member folder counts, generated pages included, and a file that fills the allowance
  // exactly still fits.
  if (FolderSizeBytes(folder) + file.bytes.size() > allowance_bytes) {
    out.message = kUploadSpaceMessage;
    return out;
  }
  if (!EnsureUploadFolder(folder)) {
    out.message = kUploadFolderMessage;
    return out;
  }
  // A name already taken leads to a new random one; after four taken names the upload ends in an
  // exception, not in a message.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string name = DatePart() + "-" + RandomHex(8) + extension;
    FileBeneath target(folder, {kUploadFolder, name});
    if (!target.Reachable()) {
      out.message = kUploadFolderMessage;
      return out;
    }
    if (target.Exists()) continue;
    target.Replace(file.bytes);
    out.name = name;
    out.address = AddressOf(web_root, folder) + "/" + kUploadFolder + "/" + name;
    return out;
  }
  throw Error(err::kFileAlreadyExists, "no free name for an upload in " + folder);
}

bool RemoveMemberUpload(const std::string& web_root, const SiteOwner& owner, const std::string& address) {
  if (!IsMemberFolderName(owner.name)) return false;
  const std::string member_folder = MemberFolderPath(web_root, owner);
  const std::string prefix = AddressOf(web_root, member_folder) + "/" + kUploadFolder + "/";
  // The prefix ends in a slash and is compared with letter case, so "/Home/anna/upfile2/a.jpg"
  // does not match "/Home/anna/upfile/".
  if (address.compare(0, prefix.size(), prefix) != 0) return false;
  std::string name = address.substr(prefix.size());
  if (!IsStoredName(name)) return false;
  const std::string folder = member_folder + "/" + kUploadFolder;
  struct stat st {};
  // unlink removes a link in the last place of the path itself, but would follow one in the
  // middle, so "upfile" must first prove to be a real folder.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return unlink((folder + "/" + name).c_str()) == 0;
}

}  // namespace velmora
