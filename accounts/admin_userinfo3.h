// admin_userinfo3 (velmora.admin_userinfo3): chooses the set of common site files a member's site is
// built with (`shuju`: 1 = "Templet_common", 2 = "Templet_common2").
//
//   Server.CreateObject("velmora.admin_userinfo3").admin_access(id);   // form field mr = 1 or 2
//
// admin_access(strM_ID) sets `shuju` of that member to the form's `mr` when `mr` is the number 1 or
// 2; an absent, empty, non-numeric or other value changes nothing. Failure: an id that is no number,
// or a failing statement, reaches the page.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class admin_userinfo3 : public PageComponent {
 public:
  admin_userinfo3();

 private:
  void AdminAccess(const Variant& member_id);
};

}  // namespace velmora
