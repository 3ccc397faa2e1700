// checklogin: login of a registered visitor of a member's website on the mobile site. On success
// the session gets "memberid" and "membername" and the browser goes back to the member's mobile home
// page (with the userid, username and siteid of the request's query string, which it needs); on
// failure a short failure page with the home link is shown.
//
// Request values: username and password from the posted form only; userid (the member whose site
// is visited) from the combined lookup. Passwords are kept as Argon2id hashes in web_member; a
// row that still holds a clear password is accepted once and then given its hash.
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class checklogin : public WapPageComponent {
 public:
  checklogin() : WapPageComponent("checklogin") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
