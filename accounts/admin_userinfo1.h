// admin_userinfo1 (velmora.admin_userinfo1): changing a member's term with a charge for every whole
// year added, and look-ups of an account's agent, price and name.
//
//   var info = Server.CreateObject("velmora.admin_userinfo1");
//   info.userinfo1(id);                 // query action=save; form oldexpire, year, month, day, txtWebPrice
//   var rs = info.Recordset;            // the member's row of v_member_agent (member_view_component.h)
//
// userinfo1(strM_ID), when the query string's `action` is "save": counts the calendar days from the
// form's `oldexpire` to the new date `year`-`month`-`day`. Fewer than 0: refused (kEarlierTermMessage).
// More than 0: the cost is (days / 365, rounded down) x `txtWebPrice`; a member whose balance is below
// the cost is refused (kTermBalanceMessage); a member with an agent (`m_AgentName` not 0) is charged
// the cost, booked as "扣款" with the agent as maker and the note "自动：" + agent's name + "<-" +
// member's name. Then `m_expire` becomes the new date. The charge and the new date commit together,
// and the charge is also the balance test, so two requests cannot both spend one balance. After the
// change (or when no change was asked for) the member's view row is left open for the page. A form
// carrying a one-time key (framework/once_key.h) changes the term once: the same key sent again by the
// same account charges nothing and opens the view; a commit that got no answer is shown as an unknown
// outcome with the key (booking_commit.h).
//
// GetAgent(strID), GetPrice(strID), GetName(strID): `m_AgentName`, `m_webprice`, `m_name` of the
// account. AutoBank(strM_ID, strAdminID, money, strType, strNote): one booking (auto_bank.h).
//
// Failure: a date, price or id that cannot be converted, a negative price, or an account without a
// row raise velmora::Error to the page, and nothing is booked or written.
#pragma once

#include <cstdint>

#include "accounts/member_view_component.h"

namespace velmora {

class admin_userinfo1 : public MemberViewComponent {
 public:
  admin_userinfo1();

 private:
  void UserInfo1(const Variant& member_id);
  // Returns false when the change was refused (ShowError has ended the response).
  bool ChangeTerm(int32_t member_id);
};

}  // namespace velmora
