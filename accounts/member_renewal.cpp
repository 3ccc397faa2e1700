/*
 * Extends a member's term by one year against payment. The charge, the editions' new ends and the
 * caller's own step share one transaction; the decision to unlock is taken inside it but carried
 * out after it.
 */
#include "accounts/member_renewal.h"

#include "accounts/member_editions.h"
#include "accounts/member_lock.h"
#include "accounts/term_charge.h"

namespace velmora {

RenewalResult RenewMember(Connection& connection, const MemberSites& sites, int32_t member_id,
                          const AuditEntry& audit, const std::function<void(Connection&)>& in_transaction) {
  RenewalResult result;
  bool unlock = false;
  {
    Transaction transaction(connection);
    // The database computes the new end from the old end, not from today: a term that ended three
    // months ago and is renewed now runs only about nine more months.
    QueryResult row = connection.Select(
        "select m_expire, dateadd(yy, 1, m_expire) as next_end, m_webprice, m_lock from member where id=?",
        {Variant(member_id)});
    if (row.rows.empty()) return result;
    result.old_end = row.rows[0][0].ToDate();
    result.new_end = row.rows[0][1].ToDate();
    const Money price = row.rows[0][2].ToCurrency();
    AuditEntry entry = audit;
    entry.action = kAuditRenew;
    TermChargeResult charged = ChargeTerm(connection, {member_id, result.old_end, result.new_end, price}, entry);
    result.cost = charged.outcome == TermChargeOutcome::kDone ? charged.cost : price;
    if (charged.outcome != TermChargeOutcome::kDone) {
      result.outcome = RenewalOutcome::kBalance;
      return result;
    }
    for (const EditionAccount& edition : EditionsOf(connection, member_id)) {
      connection.Execute("update member set m_expire=? where id=?", {Variant(result.new_end), Variant(edition.id)});
    }
    if (in_transaction) in_transaction(connection);
    unlock = row.rows[0][3].ToLong() != 0 &&
             connection.Scalar("select count(*) from member where id=? and m_expire>getdate()", {Variant(member_id)})
                     .ToLong() > 0;
    transaction.Commit();
    result.outcome = RenewalOutcome::kRenewed;
  }
  // Stands outside the block because SetMemberLock opens its own transaction and requires that
  // none is open.
  if (unlock) SetMemberLock(connection, sites, member_id, false, audit);
  return result;
}

}  // namespace velmora
