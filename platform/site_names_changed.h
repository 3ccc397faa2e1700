// The mark by which the panel tells this host's front that the bound domain names or members' locks
// changed: a file "<data_dir>/site_names.changed" whose time the binding page and the lock steps set
// after every change, and which the front's tables (server/webroot/site_names.h, locked_sites.h)
// compare with the time of their last reading. Hosts
// that share only the database see the change at their next periodic reading instead.
//
//   MarkSiteNamesChanged(installation.data_dir);
//
// Failure: MarkSiteNamesChanged never throws (a mark that cannot be written only delays the change
// to the next periodic reading).
// Thread-safety: stateless.
#pragma once

#include <filesystem>

namespace velmora {

std::filesystem::path SiteNamesChangeMark(const std::filesystem::path& data_dir);
void MarkSiteNamesChanged(const std::filesystem::path& data_dir);

}  // namespace velmora
