// MemberUpload: stores a file a member sent (a picture for its content, a file to download) in the
// member's folder "home/<name>/upfile/", under a name the server chooses, after checking its type
// from its bytes (platform/file_type.h), its size and the member's disk allowance.
//
//   UploadOutcome up = StoreMemberUpload(owner, *request.File("picture"), UploadKind::kPicture);
//   if (!up.message.empty()) ShowError(up.message);   // refused, nothing stored
//   else row.ppic = up.address;                       // "/Home/anna/upfile/20250301-9f3c0a5e7d21b4c8.jpg"
//
// The stored name is the date, a dash, 16 random hexadecimal digits and the extension of the type
// found in the bytes, so no part of the browser's name (folders, "..", NUL, ".asp") reaches the
// disk. The allowance is the member's member_space row (megabytes of 1024 x 1024 bytes; without a
// row kDefaultSpaceMegabytes), measured over its
// folder as the disk usage check measures it (tools/member_folder.h); the new file must fit in it.
// The file is written without following symbolic links (tools/file_beneath.h).
//
// Failure: the refusals are messages (kUpload...Message); a folder that cannot be read or written
// throws velmora::Error. Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/database/connection.h"
#include "platform/host/uploaded_file.h"
#include "tools/site_owner.h"

namespace velmora {

enum class UploadKind {
  kPicture,   // JPEG, PNG, GIF, WebP
  kDownload,  // a picture, PDF, ZIP, plain text, office documents
};

inline constexpr int64_t kDefaultSpaceMegabytes = 100;
inline constexpr uint64_t kMaxPictureBytes = 1024 * 1024;
inline constexpr uint64_t kMaxDownloadBytes = 8 * 1024 * 1024;

inline constexpr char kUploadMissingMessage[] = "请选择要上传的文件。";
inline constexpr char kUploadPictureTypeMessage[] =
    "对不起，只能上传 JPEG、PNG、GIF 或 WebP 格式的图片！（文件的类型按内容判断，与文件名无关）";
inline constexpr char kUploadDownloadTypeMessage[] =
    "对不起，只能上传图片、PDF、ZIP、纯文本或 Office 文档！（文件的类型按内容判断，与文件名无关）";
inline constexpr char kUploadPictureTooLargeMessage[] = "对不起，图片不能超过 1 MB！";
inline constexpr char kUploadDownloadTooLargeMessage[] = "对不起，文件不能超过 8 MB！";
inline constexpr char kUploadSpaceMessage[] =
    "<font color=red><b>空间不足!</b></font><br>上传这个文件会超过您的网站空间限额，"
    "请先删除不用的文件，或联系网站管理员升级空间。";
inline constexpr char kUploadFolderMessage[] = "对不起，网站目录中的 upfile 不是普通目录，无法保存上传的文件！";

struct UploadOutcome {
  std::string message;   // "" when stored
  std::string name;      // the stored file's name in "upfile/"
  std::string address;   // its address from the web root, "/<home folder>/<member>/upfile/<name>"
  std::string type;      // the media type found in the bytes
};

// The extension for a media type the kind accepts ("" when the kind refuses the type).
std::string UploadExtension(std::string_view media_type, UploadKind kind);

// The member's folder "home/<name>" under the physical web root, its letter case as found on disk
// (the web root's folder is "Home" in some installations); the folder need not exist yet.
std::string MemberFolderPath(const std::string& web_root, const SiteOwner& owner);

// web_root: the physical web root (Server.MapPath("/")).
UploadOutcome StoreMemberUpload(Connection& connection, const std::string& web_root, const SiteOwner& owner,
                                const UploadedFile& file, UploadKind kind);

// Removes a file StoreMemberUpload stored (an address of the owner's "upfile/" folder, as it gave
// it); any other address is left alone. Returns true when a file was removed.
bool RemoveMemberUpload(const std::string& web_root, const SiteOwner& owner, const std::string& address);

}  // namespace velmora
