// The text of a member's const.asp: the site constants, one variable per member attribute and the
// arrays of the enabled menu items, for the site's server pages.
//
//   SiteConstants c{member_id, "anna", "index.htm", "3", "www.example.com", "8080"};
//   std::string text = BuildConstText(conn, c);   // "<%\r\n'用户网站常量表\r\n..." ending in "%>\r\n"
//
// Values between double quotes are written by VbsStringText (double quotes doubled, CR and LF
// removed, "%>" split), so each stays data of the script; attribute rows whose type or name is not a
// plain word (letters, digits, "_"), or whose type does not begin with a letter, give no line. The caller writes the text followed by one more line end.
// Failure: a failing query throws velmora::Error (nothing is written then).
#pragma once

#include <string>

#include "platform/database/connection.h"

namespace velmora::generator {

struct SiteConstants {
  Variant member_id;
  std::string member_name;
  std::string home_page;
  std::string home_id;
  std::string server_name;  // SERVER_NAME of the generating request
  std::string server_port;  // SERVER_PORT; left out of the address when empty or "80"
};

std::string BuildConstText(Connection& connection, const SiteConstants& constants);

}  // namespace velmora::generator
