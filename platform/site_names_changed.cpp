/*
 * Rewrites a small mark file with the same text each time, so its modification time alone carries
 * the news.
 */
#include "platform/site_names_changed.h"

#include <fstream>

namespace velmora {

std::filesystem::path SiteNamesChangeMark(const std::filesystem::path& data_dir) {
  return data_dir / "site_names.changed";
}

void MarkSiteNamesChanged(const std::filesystem::path& data_dir) {
  std::ofstream out(SiteNamesChangeMark(data_dir), std::ios::trunc);
  out << "changed\n";
}

}  // namespace velmora
