// The site include of a member's folder: "conn.asp", which every page of a generated site includes
// first. An open site gets a copy of "Home/open.asp" (it does nothing), a locked member's site a
// copy of "Home/close.asp" (it answers the site-closed notice and ends the page). Locking and
// unlocking swap the file (accounts/member_sites.h); a generation or a provisioning writes it from
// the member's m_lock, so that rebuilding a locked member's site never opens it again, and a
// clearing never leaves the pages without it.
//
//   generator::PlaceSiteInclude(site, server, *page().connection, "anna", member_folder);
//
// A missing Home/open.asp or Home/close.asp leaves the member's conn.asp as it is.
// Failure: statement failures throw kDatabase; file steps throw as SiteChanges does.
// Thread-safety: one page's thread.
#pragma once

#include <string>

#include "generator/site_changes.h"
#include "platform/database/connection.h"
#include "platform/host/server.h"

namespace velmora::generator {

// `member_folder` is the site's resolved member folder (SiteChanges::Root).
void PlaceSiteInclude(SiteChanges& site, const Server& server, Connection& connection, const std::string& member_name,
                      const std::string& member_folder);

}  // namespace velmora::generator
