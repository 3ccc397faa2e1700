// OfferedDownload: the copy of a member's download in the web folder "downloadfile/", where the
// mobile download pages address their files ("../downloadfile/<name>" from "/wap/"). The file
// itself stays in the member's "upfile/" folder, so that it counts against the member's disk
// allowance; the web folder gets a second name of the same file (a hard link), so that the bytes
// are stored once and the allowance counts them once.
//
//   OfferDownload(web_root, member_folder + "/upfile", "20250301-9f3c0a5e7d21b4c8.zip");
//   WithdrawDownload(web_root, "20250301-9f3c0a5e7d21b4c8.zip");
//
// Names are the plain names StoreMemberUpload chooses (lower-case letters, digits, "-" and "."), so
// the mobile pages, which write the name in lower case, find them as stored. Where the two folders
// lie on different file systems the file is copied instead (and counted only in the member's
// folder). The member's deletion withdraws them and its restore offers them again
// (accounts/member_archive.h). Failure: a folder or file that cannot be made throws velmora::Error;
// WithdrawDownload answers false when there was nothing to remove. Thread-safety: one request's thread.
#pragma once

#include <string>

namespace velmora {

inline constexpr char kDownloadFolder[] = "downloadfile";

void OfferDownload(const std::string& web_root, const std::string& upload_folder, const std::string& name);
bool WithdrawDownload(const std::string& web_root, const std::string& name);

}  // namespace velmora
