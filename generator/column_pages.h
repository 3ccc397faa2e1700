// Column pages: a member's menu item page is a copy of one column page of the template.
//
//   CopyColumnPage(site, {templet_folder, member_folder}, "news.htm", "company_news.htm");
//   MatchMenuToTemplet(conn, fs, server, member_id, {"green", "anna"});   // enable flags follow
//
// The column page is copied within the generation's SiteChanges; MatchMenuToTemplet maps virtual
// paths ("templet/<t>/<page>") with the page's server.
// Failure: a failing copy, query or update throws velmora::Error; rows updated before stay updated.
#pragma once

#include <string>
#include <string_view>

#include "generator/site_changes.h"
#include "platform/database/connection.h"
#include "platform/file_system.h"
#include "platform/host/server.h"

namespace velmora::generator {

struct SiteFolders {
  std::string templet;  // the template folder "Templet/<template>", resolved (SiteChanges::Root)
  std::string member;   // the member folder "home/<member>", resolved
};

// Copies "<templet>/<source>" over "<member>/<destination>". Does nothing when the destination is
// not a plain file name (an address, a sub-folder page, "..") or the column page is missing.
// Returns true when it copied.
bool CopyColumnPage(SiteChanges& site, const SiteFolders& folders, std::string_view source,
                    std::string_view destination);

// Sets every menu item of the member enabled (1) when the template folder holds its column page and
// disabled (0) otherwise. Returns the number of items looked at.
int64_t MatchMenuToTemplet(Connection& connection, const FileSystem& fs, const Server& server,
                           const Variant& member_id, std::string_view templet);

}  // namespace velmora::generator
