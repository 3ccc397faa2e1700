// logout: ends a visitor's login on the mobile site: the session values "memberid" and
// "membername" become empty and the browser goes to the mobile home page.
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
