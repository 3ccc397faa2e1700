// Locking and unlocking a member: its site closed (the site include replaced, member_sites.h) or
// opened again, `m_lock` set, the lock's start kept in `m_lockdate` (deletion waits for the
// retention days from there), the reason given kept in `m_lock_reason` (the closed site shows it to
// visitors; unlocking clears it), and its language editions alike; one audit row per account. After
// the rows' change this host's front is told at once (platform/site_names_changed.h), so that it
// closes or opens every path of the sites without waiting for its next reading.
//
//   MemberSites sites(*page().server);
//   SetMemberLock(db, sites, id, true, PageAudit(page(), kAuditLock, id), false, "unpaid invoice");
//   std::vector<LockedMember> locked = LockExpiredMembers(db, sites, grace_days, audit);
//
// The file steps come first, then the rows in one transaction of their own, so a crash between
// them leaves a closed site of an active member, which the next sweep locks again.
// REQUIRES: no transaction open on the connection.
// Failure: SetMemberLock lets file and statement errors through; LockExpiredMembers passes over a
// member whose step fails and goes on with the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/audit_log.h"
#include "accounts/member_sites.h"
#include "platform/database/connection.h"

namespace velmora {

// Returns whether the member's lock changed (false when it already was as asked, or has no row).
// With pass_over_file_errors a failing copy of the site include does not stop the rows' change. The
// reason (trimmed, cut to kMaxLockReasonChars characters) is kept with a lock; empty: none given.
bool SetMemberLock(Connection& connection, const MemberSites& sites, int32_t member_id, bool locked,
                   const AuditEntry& audit, bool pass_over_file_errors = false, std::string_view reason = {});

inline constexpr size_t kMaxLockReasonChars = 200;

struct LockedMember {
  int32_t id = 0;
  std::string name;
  int32_t agent = 0;
  std::vector<std::string> editions;  // its language editions that were open and were locked with it
};

// Locks every active account whose term ended more than `grace_days` days ago by the database clock
// (with 0: every one whose term has ended), the rows even where the site's copy fails; returns those
// it locked, each with the reason given (empty: none).
std::vector<LockedMember> LockExpiredMembers(Connection& connection, const MemberSites& sites, int grace_days,
                                             const AuditEntry& audit, std::string_view reason = {});

}  // namespace velmora
