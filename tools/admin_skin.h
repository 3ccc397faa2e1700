// admin_skin (velmora.admin_skin): stores the control-panel skin (1 to 3) that the skin page posts in
// the form field "mr" into the column pifu of member and web_admin.
//
//   skinsql(strUserName)     the member's row and the web_admin rows of that member
//   skinaccess(strUserName)  the member's row and every web_admin row
//
// Any other value of "mr" (absent, blank, not numeric, not 1 to 3) updates nothing. Nothing is written
// to the response. Who may change: a member its own skin only (strUserName is the session's own
// name), the administrator any member's, and only the administrator every row (skinaccess); any other
// change is refused through the error page and updates nothing. A failing statement reaches the page; an update already run stays done.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

class admin_skin : public PageComponent {
 public:
  admin_skin();

  void skinsql(const std::string& user_name);
  void skinaccess(const std::string& user_name);
};

}  // namespace velmora
