/*
 * Applies the lock and unlock lists of a posted member form. OnPageStarted parses both lists,
 * checks the caller's right to every id, then runs Switch once for locking and once for unlocking.
 * Switch looks up which ids are really in the starting state and changes those one by one through
 * SetMemberLock.
 */
#include "accounts/admin_userco.h"

#include <algorithm>
#include <string>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/id_list.h"
#include "accounts/member_list.h"
#include "accounts/member_lock.h"
#include "accounts/audit_log.h"
#include "accounts/member_sites.h"
#include "framework/request_guards.h"

namespace velmora {

void admin_userco::OnPageStarted() {
  // A missing field also differs from "lock", so a plain page view ends here.
  if (SafeForm("txtaction") != std::optional<std::string>("lock")) return;
  std::vector<int32_t> lock_ids = ParseIdList(SafeForm("isNotUse"));
  std::vector<int32_t> unlock_ids = ParseIdList(SafeForm("txtUnlock"));
  // Nothing changes unless the caller may manage every account the request names.
  Caller caller = CallerOf(*page().session);
  if (!MayActOnAll(*page().connection, caller, lock_ids) || !MayActOnAll(*page().connection, caller, unlock_ids)) {
    ShowError(kNoAccessMessage);
    return;
  }
  // The reason given for a lock (optional), which the closed sites show.
  reason_ = SafeForm("reason").value_or("");
  // Locking runs first: an active id in both lists is locked here, then found with m_lock 1 by the
  // second call and unlocked.
  Switch(lock_ids, 0, 1);
  Switch(unlock_ids, 1, 0);
}

void admin_userco::Switch(const std::vector<int32_t>& ids, int from, int to) {
  MemberSites sites(*page().server);
  // Ids go in batches of at most kMaxListParameters to bound the placeholders of one statement;
  // with a limit of 2, five ids would go as 2, 2 and 1. An empty list runs no statement.
  for (size_t start = 0; start < ids.size(); start += kMaxListParameters) {
    size_t count = std::min(kMaxListParameters, ids.size() - start);
    std::vector<Variant> params;
    for (size_t i = start; i < start + count; ++i) params.emplace_back(ids[i]);
    // The m_lock condition drops members already in the target state, so they get no second change
    // or audit row.
    QueryResult rows = page().connection->Select("select id from member where id in (" + Placeholders(count) +
                                                     ") and m_lock=" + std::to_string(from) + " order by id",
                                                 params);
    for (const auto& row : rows.rows) {
      const int32_t id = static_cast<int32_t>(row[0].ToLong());
      SetMemberLock(*page().connection, sites, id, to == 1, PageAudit(page(), to == 1 ? kAuditLock : kAuditUnlock, id),
                    false, reason_);
    }
  }
}

}  // namespace velmora
