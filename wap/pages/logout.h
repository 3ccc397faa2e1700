// logout: ends a visitor's login on the mobile site: the session values "memberid" and
// "membername" become empty and the browser goes back to the member's mobile home page (with the
// userid, username and siteid of the request's query string, which it needs).
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class logout : public WapPageComponent {
 public:
  logout() : WapPageComponent("logout") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
