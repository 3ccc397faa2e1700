// The closed mobile site: a member whose account is locked (member.m_lock, set together with the
// lock of the member's web site) has its mobile site closed as well. The page start of every visitor
// page reads the lock together with the member's mobile settings, in one statement on the page's
// own connection, and a locked member's page answers only the closed card.
//
//   MemberSiteState state = ReadMemberSiteState(*page.connection, member_id);
//   if (state.locked) { AnswerClosedSite(*page.response, IsXhtml()); return false; }
//   wap.show_templete_pic = state.show_templete_pic;
//
// The closed card is a whole document (its XML declaration first) in the markup the telephone asked
// for, UTF-8; nothing the page wrote before stays in it. It keeps the headers the response already
// has: the page start sets its no-cache headers before it looks at the lock.
//
// Thread-safety: the request's thread; nothing is kept between calls.
#pragma once

#include <cstdint>

#include "platform/database/connection.h"
#include "platform/host/response.h"

namespace velmora::wap {

struct MemberSiteState {
  bool locked = false;             // the member's site is closed; an unknown member's is not
  bool show_templete_pic = false;  // wap_setting.showtempletepic; false without a settings row
};

// Reads both values of the member in one statement. Throws velmora::Error kDatabase when the
// statement fails.
MemberSiteState ReadMemberSiteState(Connection& connection, int32_t member_id);

// Replaces what the page wrote with the closed card and ends the response.
void AnswerClosedSite(Response& response, bool xhtml);

}  // namespace velmora::wap
