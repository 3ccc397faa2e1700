// The closed mobile site: a member whose account is locked (member.m_lock, set together with the
// lock of the member's web site) has its mobile site closed as well. The page start of every visitor
// page reads the lock together with the member's mobile settings, in one statement on the page's
// own connection, and a locked member's page answers only the closed card.
//
//   MemberSiteState state = ReadMemberSiteState(*page.connection, member_id);
//   if (state.locked) { AnswerClosedSite(*page.response, IsXhtml(), state.lock_reason, contact); return false; }
//   wap.show_templete_pic = state.show_templete_pic;
//
// The closed card is a whole document (its XML declaration first) in the markup the telephone asked
// for, UTF-8; nothing the page wrote before stays in it. It answers 503 with Retry-After (as the
// front answers the member's web site), and after the notice the reason given at locking and the
// installation's contact (velmora.conf "contact"), each in character references and left out when
// empty. It keeps the headers the response already has: the page start sets its no-cache headers
// before it looks at the lock.
//
// Thread-safety: the request's thread; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/database/connection.h"
#include "platform/host/response.h"

namespace velmora::wap {

struct MemberSiteState {
  bool locked = false;             // the member's site is closed; an unknown member's is not
  bool show_templete_pic = false;  // wap_setting.showtempletepic; false without a settings row
  std::string lock_reason;         // member.m_lock_reason: the reason given at locking, "" for none
};

// How long a telephone is asked to wait before trying a closed site again (as the front asks).
inline constexpr int kClosedSiteRetrySeconds = 3600;

// Reads both values of the member in one statement. Throws velmora::Error kDatabase when the
// statement fails.
MemberSiteState ReadMemberSiteState(Connection& connection, int32_t member_id);

// Replaces what the page wrote with the closed card and ends the response.
void AnswerClosedSite(Response& response, bool xhtml, std::string_view reason, std::string_view contact);

}  // namespace velmora::wap
