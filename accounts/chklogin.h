// chklogin (velmora.chklogin): the registry of logged-in names in the table `online`, with the rule
// that limits a name to one login at a time. The login page calls it once the password is accepted:
//
//   var login = Server.CreateObject("velmora.chklogin");
//   login.chklogin(name, conn, true);      // conn: an open ADODB.Connection or a connection string
//
// chklogin(name, conn, onlyone) records `name` with the database clock's time (`startime`) when it is
// not recorded yet. When it is, nothing is recorded, and when `onlyone` is on (Boolean true, or the
// number -1) the login is refused through ShowError with kAlreadyLoggedInMessage. Two logins of one
// name at the same moment record one row: the insert itself tests for the name, and a second insert
// that meets the unique key on `online.username` counts as "already logged in".
//
// Removing names (logout, "clearonline.asp", time limits) is done by pages outside this library.
// Failure: errors of the query, the insert or opening a connection string reach the page.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class chklogin : public PageComponent {
 public:
  chklogin();

 private:
  void CheckLogin(const Variant& name, const Variant& conn, const Variant& only_one);
};

}  // namespace velmora
