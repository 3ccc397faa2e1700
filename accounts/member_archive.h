// Deleting a member so that it can be undone: before anything is removed, the member's site folders
// ("Home/<name>" and "Home/<name><suffix>" of every edition suffix, "waphome/<name>") and its rows
// and its editions' rows (member, website, menu, attrib, web_admin, web_member and the mobile site's
// wap_ tables; the ledger is never deleted) are written to one archive,
// "<data_dir>/archive/member-<id>-<time>.tar.gz" (tar_archive.h, readable by its owner only). Then
// the rows go in one transaction that also records the archive in `member_archive` and writes one
// audit row per account, and then the folders. RestoreArchivedMember puts everything back.
//
//   std::optional<DeletedMember> gone = ArchiveAndDeleteMember(db, server, data_dir, id, audit);
//   std::string problem = RestoreArchivedMember(db, server, "anna", audit);   // "" when restored
//
// Safe to repeat after a crash: an archive is written under a temporary name and renamed when
// complete; the rows and the archive's record commit together; folders whose removal did not
// finish are removed by FinishFolderRemovals (the daily run calls it), so a member is never deleted
// without its archive. Names that would leave "Home/" keep their rows' deletion but no folder step.
// REQUIRES: no transaction open on the connection. Failure: throws velmora::Error (file or
// statement); when the archive cannot be written nothing is deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounts/audit_log.h"
#include "platform/database/connection.h"
#include "platform/host/server.h"

namespace velmora {

inline constexpr char kNoArchiveMessage[] = "没有这个账号的存档。";
inline constexpr char kArchiveNameTakenMessage[] = "存档中的账号名或网站目录已被使用，不能恢复。";
inline constexpr char kNotItsArchiveMessage[] = "这不是这个账号的存档。";
inline constexpr char kNoSuchMemberMessage[] = "没有这个会员。";

struct DeletedMember {
  int32_t id = 0;
  std::string name;
  int32_t agent = 0;
  std::filesystem::path archive;
  std::vector<std::string> editions;  // its language editions, deleted (and archived) with it
};

// `in_transaction` runs inside the deletion's transaction (the daily run records what it did there).
std::optional<DeletedMember> ArchiveAndDeleteMember(
    Connection& connection, Server& server, const std::filesystem::path& data_dir, int32_t member_id,
    const AuditEntry& audit, const std::function<void(Connection&, const DeletedMember&)>& in_transaction = {});

// Removes the folders of deleted members whose removal did not finish.
void FinishFolderRemovals(Connection& connection, Server& server);

// Deletes the archives older than `archive_days` (and their records' files); returns how many.
int RemoveOldArchives(Connection& connection, int archive_days);

// Puts back the newest archive of `name` that was not restored yet: files, then rows (ids kept);
// the member comes back as it was, with its lock's start set to now so that it is not deleted again
// before another retention period. Returns "" or the problem's message.
std::string RestoreArchivedMember(Connection& connection, Server& server, const std::string& name,
                                  const AuditEntry& audit);

// One member's backup while it stays: the same archive as before a deletion (its folders, its
// editions' folders and rows), written to `file` under a temporary name beside it and renamed when
// complete, readable by its owner only. Returns "" or the problem's message (no such member).
std::string BackUpMember(Connection& connection, Server& server, const std::string& name,
                         const std::filesystem::path& file);

// Puts `name` back as `file` (one of its own archives) holds it: when the member is there, its rows
// and folders are replaced by the archive's; accounts of the archive's names that are other accounts
// refuse it. A failing restore leaves the member as it was. Returns "" or the problem's message.
std::string RestoreMemberFromFile(Connection& connection, Server& server, const std::string& name,
                                  const std::filesystem::path& file, const AuditEntry& audit);

}  // namespace velmora
