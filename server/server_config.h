// ServerConfig: what velmora-server is asked to do, from its command line, and the installation
// settings it serves with (velmora.conf plus the command line's overrides).
//
//   velmora-server --init-demo DIR                      creates a demo installation in DIR and exits
//   velmora-server --root DIR [--listen HOST:PORT]       serves the installation in DIR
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

struct ServerConfig {
  enum class Mode { kServe, kInitDemo, kHelp, kVersion };
  Mode mode = Mode::kServe;

  std::filesystem::path root;            // installation folder holding velmora.conf (default ".")
  std::filesystem::path init_demo_dir;   // kInitDemo: where the demo installation is created
  std::filesystem::path demo_source;     // folder holding www/ and seed/; empty: found automatically

  // Overrides of velmora.conf; unset ones keep the file's values.
  std::optional<std::string> listen;
  std::optional<int> port;
  std::optional<std::filesystem::path> web_root;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> library_dir;
  std::optional<std::string> domain;
  std::optional<int> session_timeout_minutes;

  int threads = 16;                      // page workers (connections need no thread)
  int event_loops = 0;                   // 0: one per core
  size_t page_queue = 256;               // pages waiting for a worker before 503
  size_t max_connections = 0;            // 0: as the descriptor limit allows, at most 10000
  std::filesystem::path log_file;        // request and error log; empty: standard error
};

// args excludes the program name. Throws CommandLineError for unknown options or missing values.
ServerConfig ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

// Loads "<root>/velmora.conf" and applies the overrides. When the listen address changes and the
// file's domain is the address the file listened on, the domain follows the new address.
Installation LoadInstallation(const ServerConfig& config);

}  // namespace velmora
