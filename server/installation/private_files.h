// Private files of an installation: velmora.conf (the database and mail passwords), the web root's
// conn.asp (the database password again), the data folder and the database in it. They are made
// readable by their owner only, and the server warns at start when one of them is open to others.
//
//   WritePrivateFile(dir / "velmora.conf", text);     // mode 0600, also when the file existed
//   CreatePrivateFolder(dir / "data");                // mode 0700
//   for (const std::string& w : PrivateFileWarnings(installation, dir / "velmora.conf")) log.Error(w);
//
// Failure: WritePrivateFile and CreatePrivateFolder throw velmora::Error (kPermissionDenied) naming
// the path. PrivateFileWarnings never throws; paths that do not exist give no warning.
// Thread-safety: stateless.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/installation.h"

namespace velmora {

void WritePrivateFile(const std::filesystem::path& file, const std::string& bytes);
void CreatePrivateFolder(const std::filesystem::path& folder);

// One line per private file or folder that its group or other users may read, write or enter:
// the configuration file, the web root's conn.asp, the data folder and every file in it.
std::vector<std::string> PrivateFileWarnings(const Installation& installation,
                                             const std::filesystem::path& config_file);

}  // namespace velmora
