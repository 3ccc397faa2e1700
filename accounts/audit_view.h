// AuditView (velmora.AuditView): the audit log's page. The administrator reads every row, an agent
// the rows of its own account and of its members (acted by, on behalf of, or on them), a member the
// rows of its own account; newest first, kAuditPageSize rows a page.
//
//   var audit = Server.CreateObject("velmora.AuditView");
//   var rows = audit.Rows();   // the page's rows: id, al_time, al_action, al_before, al_after, al_addr,
//                              // actor_name, behalf_name, target_name (names "" for none or the system)
//   audit.Total; audit.Page; audit.Pages;
//
// Filters from the query string, each optional: `who` (the acting account's name; also matches the
// operator of an action taken on a member's behalf), `what` (the action, as in audit_log.h),
// `account` (the name of the account acted on), `from` and `to` (days "YYYY-MM-DD", both included,
// by the database clock), `page` (1 and up). Names compare without regard to letter case.
// Failure: a session that is not logged in goes to the error page (Rows then returns Null); a day
// that is not "YYYY-MM-DD" is ignored. Statement errors reach the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/page_component.h"

namespace velmora {

inline constexpr int32_t kAuditPageSize = 20;

class AuditView : public PageComponent {
 public:
  AuditView();
  Variant GetProperty(std::string_view name) override;

 private:
  Variant Rows();

  int64_t total_ = 0;
  int32_t page_number_ = 1;
  int32_t page_count_ = 1;
};

}  // namespace velmora
