#include "server/installation/server_config.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "server/installation/usable_cpus.h"

namespace velmora {
namespace {

int ParseInt(std::string_view option, std::string_view text, int min, int max) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    throw CommandLineError(std::string(option) + ": expected a number from " + std::to_string(min) + " to " +
                           std::to_string(max) + ", got \"" + std::string(text) + "\"");
  }
  return value;
}

std::string FormatListen(const ListenAddress& address) {
  bool ipv6 = address.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace

std::filesystem::path DefaultConfigFile() {
#ifdef VELMORA_DEFAULT_CONFIG
  return VELMORA_DEFAULT_CONFIG;
#else
  return "/etc/velmora/velmora.conf";
#endif
}

ListenAddress ParseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      throw CommandLineError("listen address \"" + std::string(text) + "\": expected [IPv6]:PORT");
    }
    address.host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
  } else {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || text.find(':') != colon) {
      throw CommandLineError("listen address \"" + std::string(text) + "\": expected HOST:PORT");
    }
    address.host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
  }
  if (address.host.empty()) {
    throw CommandLineError("listen address \"" + std::string(text) + "\": the host is missing");
  }
  address.port = ParseInt("listen port", port_text, 0, 65535);
  return address;
}

std::string UsageText() {
  return std::string("usage:\n"
         "  velmora-server --init DIR [--admin NAME] [--config FILE] [--demo-source DIR]\n"
         "      creates an empty production installation in DIR: the installation's pages, a database\n"
         "      with the schema and one administrator (default name \"admin\") whose password is read\n"
         "      from standard input (asked for twice on a terminal); no demo members\n"
         "  velmora-server --init-demo DIR [--config FILE] [--demo-source DIR] [--database URL]\n"
         "      creates a demo installation (web root, data folder, seeded database) in DIR and exits;\n"
         "      with --database postgresql://USER:PASS@HOST:PORT/DB the database is that (existing, empty)\n"
         "      PostgreSQL database instead of an embedded one\n"
         "      With --config FILE the configuration is written to FILE (an existing FILE keeps its other\n"
         "      settings); else to DIR/velmora.conf. An existing installation is never overwritten.\n"
         "  velmora-server [--config FILE | --root DIR] [options]\n"
         "      serves the installation configured by FILE, or by DIR/velmora.conf\n"
         "      (default: ") + DefaultConfigFile().string() + ")\n"
         "  velmora-server [--config FILE | --root DIR] --check-config\n"
         "      checks the configuration and the installation it names, then exits (0: usable)\n"
         "  velmora-server --backup DIR FILE [--config CONF] [--force]\n"
         "      writes one archive (tar.gz, readable by its owner only: it holds the passwords) of the\n"
         "      installation configured by DIR/velmora.conf or CONF: a consistent snapshot of the\n"
         "      database (pg_dump for PostgreSQL), the web root and the configuration; an existing FILE\n"
         "      is replaced only with --force\n"
         "  velmora-server --restore DIR FILE [--config CONF] [--force]\n"
         "      puts an archive back: DIR/www, DIR/data and DIR/velmora.conf (or CONF); an installation\n"
         "      already in DIR is replaced only with --force (stop its server first)\n"
         "  velmora-server [--config FILE | --root DIR] --run-daily\n"
         "  velmora-server [--config FILE | --root DIR] --api METHOD PATH [JSON] [--json]\n"
         "      one call of the HTTP API (docs/api.md) on this installation, as its administrator;\n"
         "      exit 0 done, 1 refused, 3 failed\n"
         "      runs the daily run once (reminders, renewals, locks, deletions with archive, summary) and\n"
         "      prints what it did; for cron or a systemd timer when velmora.conf says daily_run = off\n"
         "  velmora-server [--config FILE | --root DIR] --run-backup\n"
         "      writes the nightly archive now into backup_dir and lets the rotation remove old ones\n"
         "      (for cron or a systemd timer); exit 0 written, 1 failed, 3 another backup is running\n"
         "  velmora-server [--config FILE | --root DIR] --restore-member NAME\n"
         "      puts a member deleted by the daily run or the sweep back from its archive (files and rows)\n"
         "  velmora-server [--config FILE | --root DIR] --backup-member NAME FILE\n"
         "      writes one member's archive (its folders, its language editions, its rows) to FILE\n"
         "  velmora-server [--config FILE | --root DIR] --restore-member NAME --from FILE\n"
         "      puts the member back as FILE holds it, replacing its present folders and rows\n"
         "options overriding velmora.conf:\n"
         "  --listen HOST:PORT      address to listen on (port 0: any free port)\n"
         "  --port PORT             port only\n"
         "  --tls-listen HOST:PORT  address of the HTTPS listener (port 0: any free port); SIGHUP reloads\n"
         "                          its certificates (velmora.conf: tls_certificate, tls_key, and the\n"
         "                          certificates ordered into the data folder's certificates/)\n"
         "  --web-root DIR          web root\n"
         "  --data-dir DIR          data folder\n"
         "  --library-dir DIR       folder of libvelmora.so and libwap.so\n"
         "  --domain URL            the site address pages link to\n"
         "  --session-timeout MIN   idle minutes before a session ends\n"
         "  --member-workers N      page workers that members' pages (home/NAME/..., waphome/NAME/...)\n"
         "                          may hold together (member_workers; default: half the page workers,\n"
         "                          at least 1; never all of them, so the panel, the mobile site and the\n"
         "                          login keep workers of their own)\n"
         "  --workers-per-member N  page workers one member's pages may hold (workers_per_member;\n"
         "                          default: a quarter of the page workers, at least 1)\n"
         "  --member-queue N        one member's pages that may wait beyond its share; beyond, 503\n"
         "                          (member_queue, default 32)\n"
         "  --member-penalty-stops N, --member-penalty-seconds S\n"
         "                          a member whose pages ran into the page time limit N times within S\n"
         "                          seconds gets 1 page worker and a quarter of its queue until fewer\n"
         "                          than N lie within the last S seconds (default 3 in 60; N 0: never)\n"
         "other options:\n"
         "  --threads N             page workers: pages that run at once (default: 2 per usable\n"
         "                          CPU, at least 8, at most 32; here " + std::to_string(DefaultPageWorkers()) + ")\n"
         "  --event-loops N         threads that own the connections (default: one per usable CPU;\n"
         "                          here " + std::to_string(DefaultEventLoops()) + ")\n"
         "                          usable CPUs: the affinity mask and the control group's CPU quota\n"
         "  --page-queue N          pages that may wait for a worker; beyond, 503 (default 256)\n"
         "  --max-connections N     open connections (default: what the descriptor limit allows,\n"
         "                          at most 10000); beyond, new connections wait to be accepted\n"
         "  --log FILE              append the request and error log to FILE (default: standard error);\n"
         "                          SIGHUP reopens it, SIGTERM or SIGINT finish the requests in flight and stop\n"
         "  --help, --version\n";
}

// Two per CPU: the mobile site's pages run on these threads in the front and use the CPU all along;
// pages with script wait on their worker process. Idle threads cost nothing, but the CPU per page
// grows with the threads at work beyond about this (74 us per mobile page with 8 or 16 on 4 CPUs,
// 82 with 32, 97 with 64).
int DefaultPageWorkers() { return std::clamp(2 * UsableCpus(), 8, 32); }

int DefaultEventLoops() { return UsableCpus(); }

ServerConfig ParseCommandLine(const std::vector<std::string>& args) {
  ServerConfig config;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> inline_value;
    if (size_t eq = option.find('='); option.starts_with("--") && eq != std::string::npos) {
      inline_value = option.substr(eq + 1);
      option = option.substr(0, eq);
    }
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) throw CommandLineError(option + ": a value is missing");
      return args[++i];
    };
    if (option == "--help" || option == "-h") {
      config.mode = ServerConfig::Mode::kHelp;
    } else if (option == "--version") {
      config.mode = ServerConfig::Mode::kVersion;
    } else if (option == "--init-demo") {
      config.mode = ServerConfig::Mode::kInitDemo;
      config.init_demo_dir = value();
    } else if (option == "--init") {
      config.mode = ServerConfig::Mode::kInit;
      config.init_demo_dir = value();
    } else if (option == "--backup" || option == "--restore") {
      config.mode = option == "--backup" ? ServerConfig::Mode::kBackup : ServerConfig::Mode::kRestore;
      config.init_demo_dir = value();
      if (i + 1 >= args.size()) throw CommandLineError(option + ": DIR FILE expected, the archive FILE is missing");
      config.archive = args[++i];
    } else if (option == "--run-daily") {
      config.mode = ServerConfig::Mode::kRunDaily;
    } else if (option == "--run-backup") {
      config.mode = ServerConfig::Mode::kRunBackup;
    } else if (option == "--restore-member") {
      config.mode = ServerConfig::Mode::kRestoreMember;
      config.member_name = value();
      if (config.member_name.empty()) throw CommandLineError("--restore-member: the name is empty");
    } else if (option == "--backup-member") {
      config.mode = ServerConfig::Mode::kBackupMember;
      config.member_name = value();
      if (config.member_name.empty()) throw CommandLineError("--backup-member: the name is empty");
      if (i + 1 >= args.size()) throw CommandLineError("--backup-member: NAME FILE expected, the FILE is missing");
      config.member_archive = args[++i];
    } else if (option == "--from") {
      config.member_archive = value();
    } else if (option == "--api") {
      config.mode = ServerConfig::Mode::kApi;
      config.api_method = value();
      if (i + 1 >= args.size()) throw CommandLineError("--api: METHOD PATH [BODY] expected, the PATH is missing");
      config.api_path = args[++i];
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) config.api_body = args[++i];
    } else if (option == "--json") {
      config.json_output = true;
    } else if (option == "--force") {
      config.force = true;
    } else if (option == "--check-config") {
      config.mode = ServerConfig::Mode::kCheckConfig;
    } else if (option == "--config") {
      config.config_file = value();
    } else if (option == "--admin") {
      config.admin_name = value();
    } else if (option == "--database") {
      config.database_url = value();
    } else if (option == "--demo-source") {
      config.demo_source = value();
    } else if (option == "--root") {
      config.root = value();
    } else if (option == "--listen") {
      std::string text = value();
      ParseListenAddress(text);
      config.listen = text;
    } else if (option == "--tls-listen") {
      std::string text = value();
      ParseListenAddress(text);
      config.tls_listen = text;
    } else if (option == "--port") {
      config.port = ParseInt(option, value(), 0, 65535);
    } else if (option == "--web-root") {
      config.web_root = value();
    } else if (option == "--data-dir") {
      config.data_dir = value();
    } else if (option == "--library-dir") {
      config.library_dir = value();
    } else if (option == "--domain") {
      config.domain = value();
    } else if (option == "--session-timeout") {
      config.session_timeout_minutes = ParseInt(option, value(), 1, 7 * 24 * 60);
    } else if (option == "--member-workers") {
      config.member_workers = ParseInt(option, value(), 1, 1024);
    } else if (option == "--workers-per-member") {
      config.workers_per_member = ParseInt(option, value(), 1, 1024);
    } else if (option == "--member-queue") {
      config.member_queue = static_cast<size_t>(ParseInt(option, value(), 1, 1000000));
    } else if (option == "--member-penalty-stops") {
      config.member_penalty_stops = ParseInt(option, value(), 0, 1000);
    } else if (option == "--member-penalty-seconds") {
      config.member_penalty_seconds = ParseInt(option, value(), 1, 24 * 3600);
    } else if (option == "--threads") {
      config.threads = ParseInt(option, value(), 1, 1024);
    } else if (option == "--event-loops") {
      config.event_loops = ParseInt(option, value(), 1, 256);
    } else if (option == "--page-queue") {
      config.page_queue = static_cast<size_t>(ParseInt(option, value(), 1, 1000000));
    } else if (option == "--max-connections") {
      config.max_connections = static_cast<size_t>(ParseInt(option, value(), 1, 1000000));
    } else if (option == "--log") {
      config.log_file = value();
    } else {
      throw CommandLineError("unknown option \"" + args[i] + "\" (see --help)");
    }
  }
  if ((config.mode == ServerConfig::Mode::kInitDemo || config.mode == ServerConfig::Mode::kInit) &&
      config.init_demo_dir.empty()) {
    throw CommandLineError(std::string(config.mode == ServerConfig::Mode::kInit ? "--init" : "--init-demo") +
                           ": the folder is empty");
  }
  if ((config.mode == ServerConfig::Mode::kBackup || config.mode == ServerConfig::Mode::kRestore) &&
      (config.init_demo_dir.empty() || config.archive.empty())) {
    throw CommandLineError("--backup and --restore need the installation's folder and the archive file");
  }
  if (!config.root.empty() && !config.config_file.empty()) {
    throw CommandLineError("--root and --config name the configuration twice; give one of them");
  }
  if (config.admin_name.empty()) throw CommandLineError("--admin: the name is empty");
  return config;
}

std::filesystem::path ConfigFilePath(const ServerConfig& config) {
  auto absolute = [](const std::filesystem::path& p) { return std::filesystem::absolute(p).lexically_normal(); };
  if (!config.config_file.empty()) return absolute(config.config_file);
  if (!config.root.empty()) return absolute(config.root) / "velmora.conf";
  return DefaultConfigFile();
}

Installation LoadInstallation(const ServerConfig& config) {
  auto absolute = [](const std::filesystem::path& p) { return std::filesystem::absolute(p).lexically_normal(); };
  Installation installation = Installation::Load(ConfigFilePath(config));

  ListenAddress file_listen = ParseListenAddress(installation.listen);
  ListenAddress listen = file_listen;
  if (config.listen) listen = ParseListenAddress(*config.listen);
  if (config.port) listen.port = *config.port;
  std::string old_listen = FormatListen(file_listen);
  installation.listen = FormatListen(listen);
  if (config.domain) {
    installation.domain = *config.domain;
  } else if (installation.listen != old_listen &&
             (installation.domain == "http://" + old_listen || installation.domain == "http://" + old_listen + "/")) {
    // An address that names every interface (0.0.0.0, [::]) is no address to link to: the links then
    // stay root-relative paths.
    const bool unspecified = listen.host == "0.0.0.0" || listen.host == "::";
    installation.domain = unspecified ? "" : "http://" + installation.listen;
  }

  if (config.web_root) installation.web_root = absolute(*config.web_root);
  if (config.data_dir) installation.data_dir = absolute(*config.data_dir);
  if (config.library_dir) installation.library_dir = absolute(*config.library_dir);
  if (config.tls_listen) installation.tls_listen = *config.tls_listen;
  if (config.session_timeout_minutes) installation.session_timeout_minutes = *config.session_timeout_minutes;
  if (config.member_workers) installation.member_workers = *config.member_workers;
  if (config.workers_per_member) installation.workers_per_member = *config.workers_per_member;
  if (config.member_queue) installation.member_queue = *config.member_queue;
  if (config.member_penalty_stops) installation.member_penalty_stops = *config.member_penalty_stops;
  if (config.member_penalty_seconds) installation.member_penalty_seconds = *config.member_penalty_seconds;
  installation.web_root = absolute(installation.web_root);
  installation.data_dir = absolute(installation.data_dir);
  return installation;
}

}  // namespace velmora
