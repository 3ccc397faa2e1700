// Admin_userinfo4 (velmora.Admin_userinfo4): an administrator's term change without charge, in
// OnStartPage after the page start. The member id is the query string's `id`; when its `action` is
// "save", `m_expire` becomes `year`-`month`-`day` from the form (earlier dates included). Then the
// member's row of v_member_agent is left open for the page:
//
//   var info = Server.CreateObject("velmora.Admin_userinfo4");   // page.asp?id=3&action=save
//   var rs = info.Recordset;                                      // member_view_component.h
//
// GetName(strID): `m_name` of the account. Failure: an id or date that cannot be converted reaches
// the page and nothing is written.
#pragma once

#include "accounts/member_view_component.h"

namespace velmora {

class Admin_userinfo4 : public MemberViewComponent {
 public:
  Admin_userinfo4();

 protected:
  void OnPageStarted() override;
};

}  // namespace velmora
