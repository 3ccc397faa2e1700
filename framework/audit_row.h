// One row of the audit log (table audit_log) for code below the accounts area, which keeps the full
// interface (accounts/audit_log.h: actions, entries, who acted on whose behalf). The site generator
// writes its "generate" rows with it: actor and on-behalf-of from the session as PageAudit takes them
// ("UserID"; "OperatorID" when an operator acts as the member), the client address, how it acted
// (the session's "AuditVia", which the HTTP API and the command line set), the database
// clock's time.
//
//   RecordPageAuditRow(page(), "generate", member_id, "c=1 js=1");
//
// Failure: statement errors throw velmora::Error kDatabase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/page_context.h"

namespace velmora {

void RecordPageAuditRow(PageContext& page, std::string_view action, int32_t target, std::string_view after);

// An account id kept in a session value ("UserID", "OperatorID"); 0 when it is empty, Null or no
// whole number.
int32_t AccountIdOf(const Variant& value);

}  // namespace velmora
