// ServerConfig: what velmora-server is asked to do, from its command line, and the installation
// settings it serves with (velmora.conf plus the command line's overrides).
//
//   velmora-server --init DIR                           creates an empty production installation in DIR
//   velmora-server --init-demo DIR                      creates a demo installation in DIR and exits
//   velmora-server --root DIR [--listen HOST:PORT]       serves the installation in DIR
//   velmora-server [--config FILE] [--check-config]     serves (or checks) the one FILE configures
//   velmora-server --backup DIR FILE [--config CONF]    writes an archive of the installation in DIR
//   velmora-server --restore DIR FILE [--force]          puts an archive back into DIR
//   velmora-server [--config FILE | --root DIR] --run-daily          runs the daily run once
//   velmora-server [--config FILE | --root DIR] --run-backup         writes the nightly archive now
//   velmora-server [--config FILE | --root DIR] --restore-member NAME puts a deleted member back
//
// The configuration file is --config FILE, else DIR/velmora.conf for --root DIR, else the system's
// default (DefaultConfigFile(), /etc/velmora/velmora.conf for an installation under /usr).
//
//   ServerConfig config = ParseCommandLine(args);        // throws CommandLineError
//   Installation inst = LoadInstallation(config);        // velmora.conf with the overrides applied
//
// Failure: ParseCommandLine throws CommandLineError with a message for the user; LoadInstallation
// throws velmora::Error for an unreadable or malformed configuration file.
// Thread-safety: values.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installation.h"

namespace velmora {

// The configuration file used when the command line names none: <sysconfdir>/velmora/velmora.conf
// of the build's installation prefix (/etc/velmora/velmora.conf for /usr).
std::filesystem::path DefaultConfigFile();

class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A listening address: "127.0.0.1:8080", "[::1]:8080", "localhost:0" (port 0: any free port).
struct ListenAddress {
  std::string host;
  int port = 0;
};
// Throws CommandLineError for a malformed address or a port outside 0..65535.
ListenAddress ParseListenAddress(std::string_view text);

// Page workers when --threads is not given: four per usable CPU (usable_cpus.h), at least 8 and at most 64. Each is a
// process running one page at a time; more than a few per core only adds switching between them for
// pages that compute, while a few per core keep the processor busy when pages wait for the database
// or a mail server.
int DefaultPageWorkers();
// Event loops when --event-loops is not given: one per usable CPU (usable_cpus.h).
int DefaultEventLoops();

struct ServerConfig {
  enum class Mode { kServe, kInitDemo, kInit, kCheckConfig, kBackup, kRestore, kRunDaily, kRunBackup, kRestoreMember, kBackupMember, kApi,
                    kHelp, kVersion };
  Mode mode = Mode::kServe;

  std::filesystem::path root;            // --root: installation folder holding velmora.conf
  std::filesystem::path config_file;     // --config: the configuration file itself
  std::filesystem::path init_demo_dir;   // kInitDemo, kInit: where the installation is created;
                                         // kBackup, kRestore: the installation's folder
  std::filesystem::path archive;         // kBackup, kRestore: the backup archive
  bool force = false;                    // --force: kBackup replaces FILE, kRestore replaces DIR's contents
  std::string admin_name = "admin";      // kInit: the first administrator's name
  std::string database_url;              // kInitDemo: a PostgreSQL database for the demo; empty: embedded
  std::filesystem::path demo_source;     // folder holding www/ and seed/; empty: found automatically
  std::string member_name;               // kRestoreMember: the deleted member to put back; kBackupMember
  std::filesystem::path member_archive;  // kBackupMember: where to write; kRestoreMember --from: the archive
  std::string api_method;                // kApi: the call's method, path below /api/v1 and JSON body
  std::string api_path;
  std::string api_body;
  bool json_output = false;              // --json: kApi prints the answer's JSON as it is

  // Overrides of velmora.conf; unset ones keep the file's values.
  std::optional<std::string> listen;
  std::optional<std::string> tls_listen;
  std::optional<int> port;
  std::optional<std::filesystem::path> web_root;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> library_dir;
  std::optional<std::string> domain;
  std::optional<int> session_timeout_minutes;
  std::optional<int> member_workers;
  std::optional<int> workers_per_member;
  std::optional<size_t> member_queue;
  std::optional<int> member_penalty_stops;
  std::optional<int> member_penalty_seconds;

  int threads = DefaultPageWorkers();    // page workers (connections need no thread)
  int event_loops = 0;                   // 0: one per core
  size_t page_queue = 256;               // pages waiting for a worker before 503
  size_t max_connections = 0;            // 0: as the descriptor limit allows, at most 10000
  std::filesystem::path log_file;        // request and error log; empty: standard error
};

// args excludes the program name. Throws CommandLineError for unknown options or missing values.
ServerConfig ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

// The configuration file the command line selects (see the file comment).
std::filesystem::path ConfigFilePath(const ServerConfig& config);

// Loads the configuration file and applies the overrides. When the listen address changes and the
// file's domain is the address the file listened on, the domain follows the new address (or becomes
// empty, links staying root-relative paths, when the new address names every interface).
Installation LoadInstallation(const ServerConfig& config);

}  // namespace velmora
