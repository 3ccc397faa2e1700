/*
 * Gathers configuration problems as a list instead of stopping at the first, so one run reports
 * them all. CheckInstallation looks at the folders, the libraries, the domain and the private
 * files, and merges in what CheckDatabases finds once the data folder is known to exist. Fatal
 * entries and warnings share the list and differ only in their flag.
 */
#include "server/installation/config_check.h"

#include <system_error>

#include "platform/database/schema_version.h"
#include "platform/error.h"
#include "server/installation/private_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::vector<ConfigProblem> CheckDatabases(const fs::path& data_dir) {
  std::vector<ConfigProblem> problems;
  auto fatal = [&](std::string message) { problems.push_back({true, std::move(message)}); };
  std::error_code ec;
  int databases = 0;
  // With the error code given, a folder that cannot be opened yields an empty loop, so it ends as
  // "holds no database" below rather than as an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(data_dir, ec)) {
    if (entry.path().extension() != ".db" || !entry.is_regular_file()) continue;
    ++databases;
    // The catch sits inside the loop, so a database that cannot be read becomes one problem and
    // the remaining files are still checked.
    try {
      const int version = SchemaVersion(entry.path());
      // Both directions are fatal, but only the older schema has an upgrade command to offer. The
      // last true sets wrong_schema_version, which tells these two cases from an unreadable file.
      if (version < CurrentSchemaVersion()) {
        problems.push_back({true,
                            entry.path().string() + " has schema version " + std::to_string(version) +
                                ", this program needs " + std::to_string(CurrentSchemaVersion()) +
                                ": run velmora-createdb --upgrade " + entry.path().string(),
                            true});
      } else if (version > CurrentSchemaVersion()) {
        problems.push_back({true,
                            entry.path().string() + " has schema version " + std::to_string(version) +
                                ", newer than this program's " + std::to_string(CurrentSchemaVersion()),
                            true});
      }
    } catch (const Error& e) {
      fatal(entry.path().string() + ": " + e.description());
    }
  }
  if (databases == 0) fatal("data_dir " + data_dir.string() + " holds no database (*.db)");
  return problems;
}

std::vector<ConfigProblem> CheckInstallation(const Installation& installation, const fs::path& config_file) {
  std::vector<ConfigProblem> problems;
  auto fatal = [&](std::string message) { problems.push_back({true, std::move(message)}); };
  auto warn = [&](std::string message) { problems.push_back({false, std::move(message)}); };
  std::error_code ec;

  if (!fs::is_directory(installation.web_root, ec)) {
    fatal("web_root " + installation.web_root.string() + " is no folder");
  } else if (!fs::exists(installation.web_root / "conn.asp", ec)) {
    warn("web_root " + installation.web_root.string() + " has no conn.asp: the control panel cannot reach the database");
  }

  if (!fs::is_directory(installation.data_dir, ec)) {
    fatal("data_dir " + installation.data_dir.string() + " is no folder");
  } else {
    std::vector<ConfigProblem> databases = CheckDatabases(installation.data_dir);
    problems.insert(problems.end(), databases.begin(), databases.end());
  }

  // The empty path is tested first, because joined with a file name it would be looked up in the
  // working directory. Both libraries must be in the same folder.
  if (installation.library_dir.empty() || !fs::exists(installation.library_dir / "libvelmora.so", ec) ||
      !fs::exists(installation.library_dir / "libwap.so", ec)) {
    fatal("no libvelmora.so and libwap.so in " +
          (installation.library_dir.empty() ? std::string("the library folders searched") : installation.library_dir.string()) +
          " (set library_dir)");
  }

  if (installation.domain.empty()) {
    warn("domain is empty: the mobile pages link by root-relative paths");
  } else if (installation.domain.find("://0.0.0.0") != std::string::npos ||
             installation.domain.find("://[::]") != std::string::npos) {
    warn("domain " + installation.domain + " names no reachable host; set it to the site's public address");
  }
  for (std::string& warning : PrivateFileWarnings(installation, config_file)) warn(std::move(warning));
  return problems;
}

}  // namespace velmora
