/*
 * Moves an account and its editions out of the installation and back: their table rows and folders
 * go into one tar archive, and a restore replays that archive. Files cannot be rolled back with
 * the database, so the order of steps matters. A deletion finishes the archive, then commits the
 * row changes, then removes folders; a restore checks names and folders, unpacks files, then
 * commits rows, undoing the files when anything throws. The table member_archive carries the state
 * between runs: which folders still await removal, which archive was restored, and where its file
 * lies.
 */
#include "accounts/member_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <sstream>
#include <vector>

#include "accounts/member_editions.h"
#include "accounts/member_sites.h"
#include "accounts/offered_download.h"
#include "backup/tar_archive.h"
#include "platform/error.h"
#include "platform/random_text.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Tables holding an account's rows, with the column naming the account.
struct OwnedTable {
  // Both names are pasted into SQL text, so they must stay constants of the program and never come
  // from input.
  const char* table;
  const char* key;
};
// Archiving, deleting and restoring all walk this one list, so a table added here joins all three.
// It is also the list of tables a restore accepts: an archive with rows of a table taken off it is
// refused as damaged. Rows are written in this order and inserted again in the order read, so
// member rows come back before the rows that refer to them.
constexpr std::array<OwnedTable, 12> kOwnedTables = {{{"member", "id"},
                                                      {"website", "m_id"},
                                                      {"menu", "m_id"},
                                                      {"attrib", "m_id"},
                                                      {"web_admin", "m_id"},
                                                      {"web_member", "m_id"},
                                                      {"wap_setting", "userid"},
                                                      {"wap_classes", "userid"},
                                                      {"wap_contents", "userid"},
                                                      {"wap_product", "userid"},
                                                      {"wap_lyb", "userid"},
                                                      {"wap_download", "userid"}}};

// The restore finds its parts by these entry names. If they change, archives already written no
// longer match, and their rows and files are passed over.
constexpr const char* kRowsEntry = "rows.txt";
constexpr const char* kFilesPrefix = "files/";

// Tab separates fields and newline separates rows in rows.txt, so neither may appear raw in a
// value. The backslash is doubled so that a typed backslash followed by t is not read back as a
// tab.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    // A character other than t, n or r stands for itself, which is also how a doubled backslash
    // becomes a single one.
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// A value as "<type>:<text>", typed so that it binds back as it was read.
std::string EncodeValue(const Variant& v) {
  // Empty and null both become "N" and come back as null. A text consisting of the letter N is
  // written "S:N", so the two cannot be confused. Types without a case of their own are stored as
  // text.
  switch (v.type()) {
    case VarType::kEmpty:
    case VarType::kNull: return "N";
    case VarType::kBoolean: return std::string("B:") + (v.ToBool() ? "1" : "0");
    case VarType::kInteger:
    case VarType::kLong: return "L:" + v.ToText();
    case VarType::kCurrency: return "C:" + v.ToCurrency().ToString();
    case VarType::kDate: return "D:" + v.ToText();
    case VarType::kDouble: return "F:" + v.ToText();
    default: return "S:" + Escape(v.ToText());
  }
}

// Reverses EncodeValue. An unknown type letter or a missing colon throws, and so does a number,
// amount or date that cannot be parsed; RestoreFrom decodes all rows before it touches a folder or
// table, so such an archive changes nothing.
Variant DecodeValue(std::string_view text) {
  if (text == "N") return Variant::Null();
  if (text.size() < 2 || text[1] != ':') throw Error(err::kInvalidProcedureCall, "damaged archive row value");
  const std::string rest(text.substr(2));
  switch (text[0]) {
    case 'B': return Variant(rest == "1");
    case 'L': return Variant(static_cast<int32_t>(std::stol(rest)));
    case 'C': return Variant(Money::Parse(rest).value());
    case 'D': return Variant(DateTime::Parse(rest).value());
    case 'F': return Variant(std::stod(rest));
    case 'S': return Variant(Unescape(rest));
  }
  throw Error(err::kInvalidProcedureCall, "damaged archive row value");
}

// Placeholders for an SQL "in" list: 3 gives "?,?,?". A count of 0 would give "in ()", which is
// not valid SQL, so callers need at least one id.
std::string InList(size_t count) {
  std::string marks;
  for (size_t i = 0; i < count; ++i) marks += i == 0 ? "?" : ",?";
  return marks;
}

// The folders (web-root relative) that belong to the member: its own, every edition suffix's, and
// its mobile site's.
std::vector<std::string> FoldersOf(const std::string& name) {
  // The name becomes part of a path. For a name that fails the check no folder is listed, so the
  // archive holds rows only and a restore unpacks no files.
  if (!MemberSites::IsSafeName(name)) return {};
  std::vector<std::string> folders = {"Home/" + name};
  for (std::string_view suffix : kEditionSuffixes) folders.push_back("Home/" + name + std::string(suffix));
  folders.push_back("waphome/" + name);
  return folders;
}

void AddTree(TarWriter& out, const fs::path& source, const std::string& entry) {
  struct stat st{};
  // lstat looks at the link itself, so a link inside a site is not followed to files elsewhere. A
  // source that cannot be examined is skipped without an error.
  if (lstat(source.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // The mask keeps the nine permission bits and drops set-id and sticky bits. The folder entry
    // goes out before its children, so a restore meets it first.
    out.AddFolder(entry, st.st_mode & 0777, st.st_mtime);
    for (const fs::directory_entry& child : fs::directory_iterator(source)) {
      AddTree(out, child.path(), entry + "/" + child.path().filename().string());
    }
  } else if (S_ISREG(st.st_mode)) {
    out.AddFile(entry, source, st.st_mode & 0777, st.st_mtime);
  }
  // Links and other kinds are not part of a site and are left out.
}

// Can be run again for the same name: remove_all treats a folder that is already gone as success.
// Errors on the mobile folder are dropped, while an exception from DeleteSite reaches the caller
// and leaves the archive record marked as pending.
void DeleteFolders(Server& server, const std::string& name) {
  MemberSites sites(server);
  sites.DeleteSite(name);
  for (std::string_view suffix : kEditionSuffixes) sites.DeleteSite(name + std::string(suffix));
  if (MemberSites::IsSafeName(name)) {
    std::error_code ignored;
    fs::remove_all(server.MapPath("waphome/" + name), ignored);
  }
}

// Writes the archive of the accounts `ids` (the member `name` and its editions) to `archive`: under
// a temporary name beside it, renamed when complete, readable by its owner only.
void WriteArchiveFile(Connection& connection, Server& server, const std::string& name, const std::vector<Variant>& ids,
                      const fs::path& archive) {
  const fs::path partial = archive.string() + ".part";
  // A partial file left by an interrupted run is cleared away first.
  fs::remove(partial);
  {
    std::ostringstream rows;
    for (const OwnedTable& owned : kOwnedTables) {
      QueryResult table = connection.Select(
          "select * from " + std::string(owned.table) + " where " + owned.key + " in (" + InList(ids.size()) + ")",
          ids);
      for (const auto& values : table.rows) {
        rows << owned.table;
        // One line per row: the table, then a tab and "column=value" for each column. An integer
        // m_id of 7 in menu starts as "menu", tab, "m_id=L:7" if it is the first column. The
        // reader splits at the first "=", so values may contain that sign themselves.
        for (size_t c = 0; c < values.size(); ++c) rows << '\t' << table.columns[c] << '=' << EncodeValue(values[c]);
        rows << '\n';
      }
    }
    TarWriter out(CreatePrivateArchive(partial));
    const std::time_t now = static_cast<std::time_t>(DateTime::Now().seconds());
    out.AddText(kRowsEntry, rows.str(), 0600, now);
    for (const std::string& folder : FoldersOf(name)) {
      const fs::path source = server.MapPath(folder);
      // The status of the link itself is asked for, so a site folder that is a symbolic link is
      // left out, as AddTree does further down.
      if (fs::is_directory(fs::symlink_status(source))) AddTree(out, source, kFilesPrefix + folder);
    }
    out.Finish();
  }
  // Reached only after the writer has finished and gone out of scope. Any exception before this
  // leaves at most the ".part" file, never a half-written archive under the final name.
  fs::rename(partial, archive);
}

}  // namespace

// Returns nothing when no account has the id. An exception before the commit leaves the site
// folders untouched; one after it leaves the member deleted, with a record from which
// FinishFolderRemovals can complete the work.
std::optional<DeletedMember> ArchiveAndDeleteMember(
    Connection& connection, Server& server, const fs::path& data_dir, int32_t member_id, const AuditEntry& audit,
    const std::function<void(Connection&, const DeletedMember&)>& in_transaction) {
  QueryResult row = connection.Select("select m_name, m_AgentName from member where id=?", {Variant(member_id)});
  if (row.rows.empty()) return std::nullopt;
  DeletedMember deleted{
      member_id, row.rows[0][0].TextOrEmpty(), static_cast<int32_t>(row.rows[0][1].ToLong()), {}, {}};
  // The member stands first, followed by its editions; this list drives the ids, the audit rows
  // and the clearing of `online`.
  std::vector<EditionAccount> accounts = {{member_id, deleted.name}};
  for (const EditionAccount& edition : EditionsOf(connection, member_id)) {
    accounts.push_back(edition);
    deleted.editions.push_back(edition.name);
  }
  std::vector<Variant> ids;
  for (const EditionAccount& account : accounts) ids.emplace_back(account.id);

  // The archive first: nothing is deleted unless it is complete.
  const std::string stamp = connection.Scalar("select getdate()").ToText();
  // Only the digits of the database's time go into the file name, so 14:07:09 contributes 140709.
  // This keeps colons and spaces out of it, and the member id and time together tell archives
  // apart.
  std::string compact;
  for (char c : stamp) {
    if (c >= '0' && c <= '9') compact += c;
  }
  fs::create_directories(data_dir / "archive");
  deleted.archive = data_dir / "archive" / ("member-" + std::to_string(member_id) + "-" + compact + ".tar.gz");
  WriteArchiveFile(connection, server, deleted.name, ids, deleted.archive);
  // The downloads the accounts offer to the mobile pages, withdrawn with the accounts.
  QueryResult offered = connection.Select(
      "select filename from wap_download where userid in (" + InList(ids.size()) + ")", ids);

  {
    Transaction transaction(connection);
    // This also empties wap_download, which is why the offered file names were read before the
    // transaction.
    for (const OwnedTable& owned : kOwnedTables) {
      connection.Execute(
          "delete from " + std::string(owned.table) + " where " + owned.key + " in (" + InList(ids.size()) + ")", ids);
    }
    for (const EditionAccount& account : accounts) {
      connection.Execute("delete from online where username=?", {Variant(account.name)});
      // The caller's entry serves as a template for who acted; action, target and texts are set
      // per account, so every edition gets an audit row of its own.
      AuditEntry entry = audit;
      entry.action = kAuditDelete;
      entry.target = account.id;
      entry.before = "account " + account.name + (account.id == member_id ? "" : " (edition of " + deleted.name + ")");
      entry.after = "archive " + deleted.archive.filename().string();
      RecordAudit(connection, entry);
    }
    // Inserted in the same transaction as the deletes, so a committed deletion has a record of its
    // archive. The folders count as not yet removed until the update at the end.
    connection.Execute(
        "insert into member_archive (ma_name, ma_member, ma_file, ma_time, ma_folders_removed, ma_restored) "
        "values (?, ?, ?, getdate(), 0, 0)",
        {Variant(deleted.name), Variant(member_id), Variant(deleted.archive.string())});
    // The caller's own statements share this transaction; if they throw, Commit is not reached.
    if (in_transaction) in_transaction(connection, deleted);
    transaction.Commit();
  }
  // Files go only after the commit, because a rollback could not bring them back.
  for (const auto& download : offered.rows) WithdrawDownload(server.MapPath("/"), download[0].TextOrEmpty());
  DeleteFolders(server, deleted.name);
  connection.Execute("update member_archive set ma_folders_removed=1 where ma_file=?",
                     {Variant(deleted.archive.string())});
  return deleted;
}

// Completes deletions that were interrupted between the commit and the folder removal. A name that
// is in use again is skipped and its record stays pending; an exception for one member does not
// stop the others.
void FinishFolderRemovals(Connection& connection, Server& server) {
  QueryResult pending = connection.Select(
      "select id, ma_name from member_archive where ma_folders_removed=0 and ma_restored=0 order by id");
  for (const auto& row : pending.rows) {
    const std::string name = row[1].TextOrEmpty();
    // A member of that name made since then keeps its folders.
    if (connection.Scalar("select count(*) from member where m_name=?", {Variant(name)}).ToLong() > 0) continue;
    try {
      DeleteFolders(server, name);
      connection.Execute("update member_archive set ma_folders_removed=1 where id=?", {row[0]});
    } catch (const std::exception&) {
      // Tried again by the next run.
    }
  }
}

// An archive_days of 30 is passed as -30 and selects archives older than thirty days. The result
// counts records handled, and an error while removing a file does not stop the loop.
int RemoveOldArchives(Connection& connection, int archive_days) {
  QueryResult old = connection.Select(
      "select id, ma_file from member_archive where ma_time<dateadd(d, ?, getdate()) and ma_file<>''",
      {Variant(int32_t{-archive_days})});
  int removed = 0;
  for (const auto& row : old.rows) {
    std::error_code ignored;
    fs::remove(row[1].TextOrEmpty(), ignored);
    // The record stays (the audit log names the archive); only its file is gone.
    connection.Execute("update member_archive set ma_file='' where id=?", {row[0]});
    ++removed;
  }
  return removed;
}

namespace {

// Puts the member `name` back from `archive`. With `replace`, accounts and folders of the member that
// are there give way to the archive's (the accounts must be those the archive holds, by id): the
// folders are moved aside first and moved back when the restore fails.
std::string RestoreFrom(Connection& connection, Server& server, const std::string& name, const fs::path& archive,
                        const AuditEntry& audit, bool replace, const std::function<void(Connection&)>& in_transaction) {

  // Rows first into memory, and the names they bring back must be free, and so must the folders.
  struct Row {
    std::string table;
    std::vector<std::string> columns;
    std::vector<Variant> values;
  };
  // Filled completely on a first pass over the archive; the files are unpacked on a second pass,
  // once all checks have succeeded.
  std::vector<Row> rows;
  std::vector<std::string> names;
  std::map<std::string, Variant> archived_ids;
  {
    TarReader in(archive);
    while (std::optional<TarEntry> entry = in.Next()) {
      if (entry->name != kRowsEntry) continue;
      std::istringstream text(in.ReadText(256u << 20));
      std::string line;
      while (std::getline(text, line)) {
        if (line.empty()) continue;
        Row row;
        size_t start = 0;
        bool first = true;
        // The "<=" lets a last empty field be read. For a line of 4 characters with a tab at index
        // 2, the fields are 0 to 2 and 3 to 4; then start becomes 5 and the loop ends.
        while (start <= line.size()) {
          size_t end = line.find('\t', start);
          if (end == std::string::npos) end = line.size();
          std::string_view field(line.data() + start, end - start);
          if (first) {
            row.table = std::string(field);
            first = false;
          } else {
            const size_t eq = field.find('=');
            if (eq == std::string_view::npos) throw Error(err::kInvalidProcedureCall, "damaged archive row");
            row.columns.emplace_back(field.substr(0, eq));
            row.values.push_back(DecodeValue(field.substr(eq + 1)));
          }
          start = end + 1;
        }
        // Table and column names are pasted into the insert statement below, since only values can
        // be bound. The table must therefore be one of kOwnedTables, and columns may hold only
        // ASCII letters, digits and underscores.
        bool known = false;
        for (const OwnedTable& owned : kOwnedTables) known = known || row.table == owned.table;
        for (const std::string& column : row.columns) {
          for (char c : column) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) known = false;
          }
        }
        if (!known) throw Error(err::kInvalidProcedureCall, "damaged archive row");
        if (row.table == "member") {
          // Two loops, because the id column may come before m_name and the id is filed under the
          // name.
          for (size_t c = 0; c < row.columns.size(); ++c) {
            if (row.columns[c] == "m_name") names.push_back(row.values[c].TextOrEmpty());
          }
          for (size_t c = 0; c < row.columns.size(); ++c) {
            if (row.columns[c] == "id" && !names.empty()) archived_ids[names.back()] = row.values[c];
          }
        }
        rows.push_back(std::move(row));
      }
    }
  }
  if (std::find(names.begin(), names.end(), name) == names.end()) return kNotItsArchiveMessage;
  for (const std::string& account : names) {
    QueryResult there = connection.Select("select id from member where m_name=?", {Variant(account)});
    if (there.rows.empty()) continue;
    // When replacing, the account present must have the archived id, because the old rows are
    // deleted by that id. If the archive says 12 and the account is now 40, its rows would survive
    // beside the restored ones, so the restore is refused.
    if (!replace || there.rows[0][0].ToLong() != archived_ids[account].ToLong()) return kArchiveNameTakenMessage;
  }
  const std::vector<std::string> folders = FoldersOf(name);
  std::vector<std::pair<fs::path, fs::path>> aside;  // a folder that was there, and where it waits
  auto put_back = [&] {
    for (const auto& [folder, moved] : aside) {
      std::error_code ignored;
      fs::rename(moved, folder, ignored);
    }
  };
  for (const std::string& folder : folders) {
    const fs::path path = server.MapPath(folder);
    if (!fs::exists(fs::symlink_status(path))) continue;
    // Nothing has been moved at this point: folders are set aside only when replacing, so there is
    // nothing to put back.
    if (!replace) return kArchiveNameTakenMessage;
    // The new name lies in the same parent folder, so the move is a plain rename, and the random
    // ending keeps it apart from leftovers of other runs.
    fs::path moved = path.string() + ".restoring-" + RandomHex(6);
    std::error_code ec;
    fs::rename(path, moved, ec);
    if (ec) {
      put_back();
      throw Error(err::kPermissionDenied, "cannot move " + path.string() + " aside: " + ec.message());
    }
    aside.emplace_back(path, moved);
  }

  // Files: only those inside the member's own folders.
  auto inside = [&](const std::string& entry) -> std::optional<std::string> {
    if (entry.rfind(kFilesPrefix, 0) != 0) return std::nullopt;
    const std::string relative = entry.substr(std::string_view(kFilesPrefix).size());
    for (const std::string& folder : folders) {
      // The added slash keeps names with a common beginning apart: "Home/ann2/a.htm" does not
      // start with "Home/ann/".
      if (relative == folder || relative.rfind(folder + "/", 0) == 0) return relative;
    }
    return std::nullopt;
  };
  try {
    TarReader in(archive);
    while (std::optional<TarEntry> entry = in.Next()) {
      std::optional<std::string> relative = inside(entry->name);
      if (!relative) continue;
      const fs::path target = server.MapPath(*relative);
      if (entry->kind == TarEntry::Kind::kFolder) {
        fs::create_directories(target);
        // The owner's bits are forced on so that later entries can be written into the folder: an
        // archived 0555 becomes 0755.
        fs::permissions(target, static_cast<fs::perms>(entry->mode | 0700));
      } else {
        // A file's parent folder is made when it is not there yet, so unpacking does not depend on
        // a folder entry coming first.
        fs::create_directories(target.parent_path());
        in.CopyTo(target, entry->mode);
      }
    }
    Transaction transaction(connection);
    // The current rows of the archived accounts must go before the inserts, which bring back the
    // same ids.
    if (replace) {
      std::vector<Variant> ids;
      for (const auto& [account, id] : archived_ids) ids.push_back(id);
      for (const OwnedTable& owned : kOwnedTables) {
        connection.Execute(
            "delete from " + std::string(owned.table) + " where " + owned.key + " in (" + InList(ids.size()) + ")", ids);
      }
    }
    for (const Row& row : rows) {
      std::string columns, marks;
      for (size_t c = 0; c < row.columns.size(); ++c) {
        columns += (c == 0 ? "" : ", ") + row.columns[c];
        marks += c == 0 ? "?" : ", ?";
      }
      connection.Execute("insert into " + row.table + " (" + columns + ") values (" + marks + ")", row.values);
    }
    std::vector<Variant> ids;
    for (const std::string& account : names) {
      Variant id = connection.Scalar("select id from member where m_name=?", {Variant(account)});
      ids.push_back(id);
      // A locked account gets the time of the restore as its lock date instead of the archived
      // one; other accounts keep theirs.
      connection.Execute("update member set m_lockdate=getdate() where id=? and m_lock=1", {id});
      AuditEntry entry = audit;
      entry.action = kAuditRestore;
      entry.target = static_cast<int32_t>(id.ToLong());
      entry.before = "archive " + archive.filename().string();
      entry.after = "account " + account;
      RecordAudit(connection, entry);
    }
    if (in_transaction) in_transaction(connection);
    transaction.Commit();
  } catch (...) {
    // Whatever stood at these paths was moved aside or did not exist, so what is there now came
    // from this attempt. It must be cleared before put_back, since a rename onto a folder with
    // content fails.
    for (const std::string& folder : folders) {
      std::error_code ignored;
      fs::remove_all(server.MapPath(folder), ignored);
    }
    put_back();
    throw;
  }
  // The old folders are dropped only once the commit has succeeded, as until then they are the way
  // back.
  for (const auto& [folder, moved] : aside) {
    std::error_code ignored;
    fs::remove_all(moved, ignored);
  }
  // The restored downloads are offered to the mobile pages again (a name still offered stays).
  std::map<int64_t, std::string> account_of;
  for (const auto& [account, id] : archived_ids) account_of[id.ToLong()] = account;
  for (const Row& row : rows) {
    if (row.table != "wap_download") continue;
    std::string file;
    int64_t owner = 0;
    for (size_t c = 0; c < row.columns.size(); ++c) {
      if (row.columns[c] == "filename") file = row.values[c].TextOrEmpty();
      if (row.columns[c] == "userid") owner = row.values[c].ToLong();
    }
    // A download whose userid is not among the archived accounts has no known upfile folder and is
    // skipped.
    if (account_of.count(owner) == 0) continue;
    try {
      // Runs after the commit, so an exception here must not escape: the caller would take a
      // completed restore for a failed one.
      OfferDownload(server.MapPath("/"), server.MapPath("Home/" + account_of[owner] + "/upfile"), file);
    } catch (const std::exception&) {
      // Restored without its mobile download link; the member adds the file again.
    }
  }
  return "";
}

}  // namespace

// Takes the newest archive of the name that has not been restored and refuses to overwrite
// existing accounts or folders. The record is marked inside the restore's transaction, so a failed
// attempt can be repeated and a completed one is not offered again.
std::string RestoreArchivedMember(Connection& connection, Server& server, const std::string& name,
                                  const AuditEntry& audit) {
  QueryResult found = connection.Select(
      "select id, ma_file from member_archive where ma_name=? and ma_restored=0 and ma_file<>'' "
      "order by ma_time desc, id desc",
      {Variant(name)});
  if (found.rows.empty() || !fs::exists(found.rows[0][1].TextOrEmpty())) return kNoArchiveMessage;
  const Variant record = found.rows[0][0];
  return RestoreFrom(connection, server, name, found.rows[0][1].TextOrEmpty(), audit, false, [&](Connection& c) {
    c.Execute("update member_archive set ma_restored=1 where id=?", {record});
  });
}

std::string BackUpMember(Connection& connection, Server& server, const std::string& name, const fs::path& file) {
  // Accounts of level 2 and above are not backed up this way and get the same answer as an unknown
  // name.
  QueryResult row = connection.Select("select id from member where m_name=? and m_level<2", {Variant(name)});
  if (row.rows.empty()) return kNoSuchMemberMessage;
  // The archive holds the accounts' password hashes: never where visitors could fetch it.
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(file), ec);
  const fs::path root = fs::weakly_canonical(fs::path(server.MapPath("/")), ec);
  // Compares the two paths part by part. With the root /srv/web, /srv/web/a.tar matches to the
  // root's end and is refused, while /srv/webdata/a.tar differs at the second part and passes; a
  // plain text prefix test would confuse the two.
  for (auto [r, f] = std::pair{root.begin(), resolved.begin()};; ++r, ++f) {
    if (r == root.end()) throw Error(err::kPermissionDenied, file.string() + " lies inside the web root; nothing was written");
    if (f == resolved.end() || *r != *f) break;
  }
  const int32_t member_id = static_cast<int32_t>(row.rows[0][0].ToLong());
  std::vector<Variant> ids = {Variant(member_id)};
  for (const EditionAccount& edition : EditionsOf(connection, member_id)) ids.emplace_back(edition.id);
  WriteArchiveFile(connection, server, name, ids, file);
  return "";
}

// Unlike RestoreArchivedMember this replaces what is there, on condition that the accounts still
// have their archived ids. No callback is passed, so records in member_archive stay as they are.
std::string RestoreMemberFromFile(Connection& connection, Server& server, const std::string& name,
                                  const fs::path& file, const AuditEntry& audit) {
  if (!fs::is_regular_file(file)) return kNoArchiveMessage;
  return RestoreFrom(connection, server, name, file, audit, true, {});
}

}  // namespace velmora
