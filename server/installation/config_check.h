// CheckInstallation: what `velmora-server --check-config` reports about a loaded configuration: the
// folders it names, the databases in the data folder and their schema versions, the component
// libraries, and settings that work but are probably not meant (a domain naming 0.0.0.0, files that
// hold secrets readable by other local users).
//
//   std::vector<ConfigProblem> problems = CheckInstallation(installation);
//   // fatal problems: the server would not serve this installation correctly
//
// Thread-safety: reads files only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/installation.h"

namespace velmora {

struct ConfigProblem {
  bool fatal = false;
  std::string message;
  bool wrong_schema_version = false;  // a database that needs an upgrade (or a newer program)
};

// The databases (*.db) of the data folder: present, readable, at this program's schema version.
std::vector<ConfigProblem> CheckDatabases(const std::filesystem::path& data_dir);

std::vector<ConfigProblem> CheckInstallation(const Installation& installation,
                                             const std::filesystem::path& config_file);

}  // namespace velmora
