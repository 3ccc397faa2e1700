// The language part of a member's common/init.js: the marker line that separates the menu script
// from what follows, and five variables giving the address of each language edition of the site.
//
//   std::string head = InitHeadOf(old_init_js);          // text before the first marker
//   std::string block = BuildLanguageBlock(conn, {"shop_Eng", "www.example.com", "80"});
//   // "\r\n//处理多语言问题\r\n lgGB2312=\"http://www.example.com:80/Home/shop\";\r\n ..."
//
// Editions are the accounts named base name + "" / "_Big5" / "_Eng" / "_Kor" / "_Jap", where the base
// name is the member name up to its first "_". An edition with a recorded domain gets the domain as
// stored; one without gets "http://<SERVER_NAME>[:<SERVER_PORT>]/Home/<base><suffix>" (the port is
// written whenever it is not empty, 80 included); a missing edition gets null.
// Failure: a failing query throws velmora::Error; InitHeadOf throws kInvalidProcedureCall when the
// marker is missing.
#pragma once

#include <string>
#include <string_view>

#include "platform/database/connection.h"

namespace velmora::generator {

inline constexpr std::string_view kLanguageMarker = "//处理多语言问题";

struct LanguageSite {
  std::string member_name;
  std::string server_name;
  std::string server_port;
};

// The member name up to, not including, its first "_".
std::string BaseName(std::string_view member_name);
// CR LF, the marker, CR LF, then the five edition lines (each ending in CR LF).
std::string BuildLanguageBlock(Connection& connection, const LanguageSite& site);
// Everything before the first marker of an existing init.js.
std::string InitHeadOf(std::string_view init_js);

}  // namespace velmora::generator
