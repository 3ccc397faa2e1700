// Column pages: a member's menu item page is a copy of one column page of the template.
//
//   CopyColumnPage(fs, server, {"blue", "anna"}, "news.htm", "company_news.htm");
//   MatchMenuToTemplet(conn, fs, server, member_id, {"green", "anna"});   // enable flags follow
//
// Paths are virtual paths mapped by the page's server ("Templet/<t>/<page>", "home/<m>/<page>").
// Failure: a failing copy, query or update throws velmora::Error; rows updated before stay updated.
#pragma once

#include <string>
#include <string_view>

#include "platform/database/connection.h"
#include "platform/file_system.h"
#include "platform/host/server.h"

namespace velmora::generator {

struct SiteNames {
  std::string templet;  // template folder name under "Templet/"
  std::string member;   // member folder name under "home/"
};

// Copies "Templet/<templet>/<source>" over "home/<member>/<destination>". Does nothing when the
// destination is not a plain file name (an address, a sub-folder page, "..") or the column page is
// missing. Returns true when it copied.
bool CopyColumnPage(const FileSystem& fs, const Server& server, const SiteNames& names, std::string_view source,
                    std::string_view destination);

// Sets every menu item of the member enabled (1) when the template folder holds its column page and
// disabled (0) otherwise. Returns the number of items looked at.
int64_t MatchMenuToTemplet(Connection& connection, const FileSystem& fs, const Server& server,
                           const Variant& member_id, std::string_view templet);

}  // namespace velmora::generator
