/*
 * Builds a notice from two member counts and writes it to the response in a single call, for
 * sessions at level 6 alone. Both statements run before any text is assembled, so a failing one
 * leaves no half-written box.
 */
#include "accounts/admin_manager.h"

#include <string>

#include "accounts/account_messages.h"
#include "framework/request_guards.h"

namespace velmora {

namespace {

// The equality compares the full values: a member registered on 1 March counts only while the
// expiry is 8 March at the same time of day.
constexpr std::string_view kCountTrial =
    "Select count(*) From member Where  m_expire=dateadd(d,7,m_regdate) And m_money<=0 And  m_lock=0 "
    "And m_expire>getdate()";
constexpr std::string_view kCountExpiredActive =
    "Select count(*) From member Where m_expire<getdate() and  m_lock=0";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void Admin_manager::OnPageStarted() {
  PageContext& context = page();
  if (SessionUserLevel(*context.session) != 6) return;
  std::string trial = std::to_string(context.connection->Scalar(kCountTrial).ToLong());
  std::string expired = std::to_string(context.connection->Scalar(kCountExpiredActive).ToLong());
  std::string box;
  box.append(kNoticeHead).append(kLineEnd);
  box.append(kNoticeTrialBefore).append(trial).append(kNoticeTrialAfter).append(kLineEnd);
  box.append(kNoticeItem).append(kLineEnd);
  box.append(kNoticeExpiredBefore).append(expired).append(kNoticeExpiredAfter).append(kLineEnd);
  box.append(kLineEnd);
  context.response->Write(box);
}

}  // namespace velmora
