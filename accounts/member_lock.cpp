/*
 * Switches a member and its editions between locked and open, and sweeps expired accounts through
 * the same path. SetMemberLock reads the state, changes the site folders, updates the rows with
 * their audit entries in one transaction, and signals the change only after the commit.
 * LockExpiredMembers calls it once per due account, so a failure does not undo the locks made
 * before it.
 */
#include "accounts/member_lock.h"

#include <exception>
#include <utility>

#include "accounts/member_editions.h"

namespace velmora {

namespace {

// The reason as kept: without surrounding white space, at most kMaxLockReasonChars characters.
std::string KeptReason(std::string_view reason) {
  const size_t first = reason.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  reason = reason.substr(first, reason.find_last_not_of(" \t\r\n") - first + 1);
  size_t chars = 0;
  for (size_t i = 0; i < reason.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
    // between characters. At the first byte of the 201st character `chars` is 200 and the text
    // before it is returned: 201 characters of three bytes each are kept as 600 bytes.
    if ((static_cast<unsigned char>(reason[i]) & 0xC0) != 0x80 && chars++ == kMaxLockReasonChars) {
      return std::string(reason.substr(0, i));
    }
  }
  return std::string(reason);
}

}  // namespace

bool SetMemberLock(Connection& connection, const MemberSites& sites, int32_t member_id, bool locked,
                   const AuditEntry& audit, bool pass_over_file_errors, std::string_view reason) {
  const std::string kept_reason = locked ? KeptReason(reason) : std::string();
  QueryResult row = connection.Select("select m_name, m_lock from member where id=?", {Variant(member_id)});
  if (row.rows.empty() || (row.rows[0][1].ToLong() != 0) == locked) return false;
  const std::string name = row.rows[0][0].TextOrEmpty();
  std::vector<EditionAccount> editions = EditionsOf(connection, member_id);
  // The member stands first, so the check on its own row below runs before an edition's row is
  // touched.
  std::vector<EditionAccount> accounts = {{member_id, name}};
  accounts.insert(accounts.end(), editions.begin(), editions.end());
  for (const EditionAccount& account : accounts) {
    try {
      if (locked) {
        sites.CloseSite(account.name);
      } else {
        sites.OpenSite(account.name);
      }
    } catch (const std::exception&) {
      if (!pass_over_file_errors) throw;
    }
  }
  const int32_t from = locked ? 0 : 1;
  const int32_t to = locked ? 1 : 0;
  const char* lockdate = locked ? "getdate()" : "null";
  Transaction transaction(connection);
  bool changed = false;
  for (const EditionAccount& account : accounts) {
    // The old state in the where clause makes the count 0 for an account that already has the new
    // one; such an edition keeps its lock date and reason and gets no audit row.
    int64_t rows = connection.Execute("update member set m_lock=?, m_lockdate=" + std::string(lockdate) +
                                          ", m_lock_reason=? where id=? and m_lock=?",
                                      {Variant(to), Variant(kept_reason), Variant(account.id), Variant(from)});
    if (account.id == member_id) {
      if (rows == 0) return false;  // another request changed it first
      changed = true;
    }
    if (rows == 0) continue;
    AuditEntry entry = audit;
    entry.action = locked ? kAuditLock : kAuditUnlock;
    entry.target = account.id;
    entry.before = "m_lock=" + std::to_string(from);
    entry.after = "m_lock=" + std::to_string(to) + (account.id == member_id ? "" : " (edition of " + name + ")");
    if (!kept_reason.empty()) entry.after += " reason=" + kept_reason;
    RecordAudit(connection, entry);
  }
  transaction.Commit();
  sites.MarkLocksChanged();
  return changed;
}

std::vector<LockedMember> LockExpiredMembers(Connection& connection, const MemberSites& sites, int grace_days,
                                             const AuditEntry& audit, std::string_view reason) {
  // With 7 grace days the limit is the database's now minus 7 days: a term that ended 8 days ago
  // is due, one that ended 6 days ago is not.
  QueryResult due = connection.Select(
      "select id, m_name, m_AgentName from member where m_expire<dateadd(d, ?, getdate()) and m_lock=0 order by id",
      {Variant(int32_t{-grace_days})});
  std::vector<LockedMember> locked;
  for (const auto& row : due.rows) {
    const int32_t id = static_cast<int32_t>(row[0].ToLong());
    try {
      // The editions still open now are the ones this lock closes with the member.
      std::vector<std::string> open_editions;
      for (const EditionAccount& edition : EditionsOf(connection, id)) {
        if (connection.Scalar("select m_lock from member where id=?", {Variant(edition.id)}).ToLong() == 0) {
          open_editions.push_back(edition.name);
        }
      }
      // Gives false for an edition that is itself in the due list but was locked earlier in this
      // loop with its member, so it is not reported twice.
      if (SetMemberLock(connection, sites, id, true, audit, true, reason)) {
        locked.push_back(
            {id, row[1].TextOrEmpty(), static_cast<int32_t>(row[2].ToLong()), std::move(open_editions)});
      }
    } catch (const std::exception&) {
      // Passed over: the next sweep tries again.
    }
  }
  return locked;
}

}  // namespace velmora
