// StateChangeGuard: which requests to a control-panel component change state, and the one check
// that lets such a request go on only when it is a POST carrying the session's request token.
//
// A request changes state when its query string carries one of the component's action triggers
// (Admin_bankadd.asp?action=save, Admin_userclose.asp?cz=kill, adminmanage_class.asp?act=del, ...),
// when its posted form carries one (admin_userco's txtaction=lock, a skin or common-file choice in
// mr, a class form's submit, ...), or when the component always acts at its page start (test). A
// POST as such changes nothing: a page may post a search form to a component that only reads.
// Methods that always change state (CreateWebSite.createWebSite, email.JMail, ...) run only on a
// request that passed as such.
//
//   StateChangeCheck check = CheckStateChange("Admin_bankadd");   // at the page start, once
//   if (!check.goes_on) return;                                   // refused through the error page
//   if (!check.verified && IsStateChangingMethod("email", "JMail")) ...
//
// The login page's components (chklogin, login_guard) are exempt: their form is posted before the
// session has logged in.
// Thread-safety: the table is constant; the check works on CurrentPage().
#pragma once

#include <string_view>

#include "platform/host/request.h"

namespace velmora {

extern const char* const kStateChangeRefusedMessage;

struct StateChangeCheck {
  bool goes_on = true;    // false: refused, the response carries the redirect to the error page
  bool verified = false;  // the request is a POST with the session's token
};

// True when the request to the component's page changes state (see above).
bool RequestChangesState(std::string_view class_name, const Request& request);

// True when the component's method changes state whenever it runs.
bool IsStateChangingMethod(std::string_view class_name, std::string_view method);

// Decides, on CurrentPage(), whether the component's request goes on; a state-changing request that
// is not a POST with the right token is refused through ShowError.
StateChangeCheck CheckStateChange(std::string_view class_name);

}  // namespace velmora
