// velmora-server: serves an installation over HTTP, or creates one.
//
//   velmora-server --init DIR                  (administrator's password on standard input)
//   velmora-server --init-demo DIR
//   velmora-server --root DIR --listen 127.0.0.1:8080
//   velmora-server --config /etc/velmora/velmora.conf [--check-config]
//   velmora-server --backup DIR FILE        velmora-server --restore DIR FILE [--force]
//   velmora-server --config FILE --run-daily   velmora-server --config FILE --restore-member NAME
//   velmora-server --config FILE --run-backup
//   velmora-server --config FILE --backup-member NAME FILE   ... --restore-member NAME --from FILE
//
// Signals: SIGTERM and SIGINT stop the server cleanly (no new connections, requests in flight
// finish, pages still running after a few seconds are stopped); SIGHUP reopens the log file, for log
// rotation, and reloads the TLS certificates. Under systemd (NOTIFY_SOCKET) the server says
// "READY=1" once its listeners are open, "STOPPING=1" when it begins to drain, and feeds the
// watchdog (WATCHDOG_USEC) while its event loops answer. A port already in use is an error at start. Pages run in page worker processes that the
// server starts from its own program ("--page-worker", see server/workers/page_worker.h).
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "backup/installation_backup.h"
#include "server/installation/config_check.h"
#include "server/installation/demo_installer.h"
#include "server/installation/daily_page.h"
#include "server/installation/demo_sites.h"
#include "server/host/backup_timer.h"
#include "server/host/scheduled_backup.h"
#include "server/host/daily_timer.h"
#include "server/host/http_server.h"
#include "server/workers/page_worker.h"
#include "server/installation/private_files.h"
#include "server/log/request_log.h"
#include "server/log/service_notify.h"
#include "server/installation/server_config.h"
#include "server/installation/api_page.h"

namespace {

using velmora::ServerConfig;

void PrintError(const std::string& message) { std::fprintf(stderr, "velmora-server: %s\n", message.c_str()); }

std::string Describe(const std::exception& e) {
  if (auto* error = dynamic_cast<const velmora::Error*>(&e)) return error->description();
  return e.what();
}

void PrintCreated(const char* what, const ServerConfig& config, const char* program) {
  std::filesystem::path dir = std::filesystem::absolute(config.init_demo_dir).lexically_normal();
  if (config.config_file.empty()) {
    std::printf("created the %s in %s\n  serve it with: %s --root %s --listen 127.0.0.1:8080\n", what,
                dir.c_str(), program, dir.c_str());
  } else {
    std::filesystem::path file = std::filesystem::absolute(config.config_file).lexically_normal();
    std::printf("created the %s in %s, configured by %s\n  serve it with: %s --config %s\n", what, dir.c_str(),
                file.c_str(), program, file.c_str());
  }
}

int InitDemo(const ServerConfig& config, const char* program) {
  std::filesystem::path source = velmora::FindDemoSource(program, config.demo_source);
  velmora::InstallDemo(source, config.init_demo_dir, config.config_file, config.database_url);
  // The seeded members' sites are generated at once, so the demo's links lead to finished sites.
  ServerConfig installed = config;
  if (installed.config_file.empty()) installed.root = config.init_demo_dir;
  velmora::Installation installation = velmora::LoadInstallation(installed);
  if (installation.library_dir.empty()) installation.library_dir = velmora::FindLibraryDir(program);
  velmora::GenerateDemoSites(installation);
  PrintCreated("demo installation", config, program);
  return 0;
}

// One line of standard input without its line end; on a terminal the typing is not shown.
std::optional<std::string> ReadSecretLine(const char* prompt) {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int Init(const ServerConfig& config, const char* program) {
  std::optional<std::string> password = ReadSecretLine(("password for " + config.admin_name + ": ").c_str());
  if (!password || password->empty()) {
    PrintError("no password for the administrator on standard input; nothing was created");
    return 1;
  }
  if (isatty(STDIN_FILENO)) {
    std::optional<std::string> again = ReadSecretLine("the same password again: ");
    if (!again || *again != *password) {
      PrintError("the two passwords differ; nothing was created");
      return 1;
    }
  }
  std::filesystem::path source = velmora::FindDemoSource(program, config.demo_source);
  velmora::InstallProduction(source, config.init_demo_dir, config.admin_name, *password, config.config_file);
  PrintCreated("installation", config, program);
  return 0;
}

int CheckConfig(const ServerConfig& config, const char* program) {
  velmora::Installation installation = velmora::LoadInstallation(config);
  if (installation.library_dir.empty()) installation.library_dir = velmora::FindLibraryDir(program);
  std::vector<velmora::ConfigProblem> problems =
      velmora::CheckInstallation(installation, velmora::ConfigFilePath(config));
  bool fatal = false;
  for (const velmora::ConfigProblem& problem : problems) {
    std::fprintf(stderr, "velmora-server: %s: %s\n", problem.fatal ? "error" : "warning", problem.message.c_str());
    fatal = fatal || problem.fatal;
  }
  if (fatal) return 1;
  std::printf("%s: configuration OK\n", velmora::ConfigFilePath(config).c_str());
  return 0;
}

// The installation of DIR (its velmora.conf, or the --config file) into one archive.
int Backup(ServerConfig config) {
  if (config.config_file.empty()) config.root = config.init_demo_dir;
  velmora::Installation installation = velmora::LoadInstallation(config);
  velmora::WriteBackupFile(installation, config.archive, config.force);
  std::printf("wrote the backup of %s to %s (readable by its owner only: it holds the passwords)\n",
              velmora::ConfigFilePath(config).c_str(), config.archive.c_str());
  return 0;
}

int Restore(const ServerConfig& config) {
  velmora::RestoreBackup(config.archive, config.init_demo_dir, config.config_file, config.force);
  std::filesystem::path dir = std::filesystem::absolute(config.init_demo_dir).lexically_normal();
  std::printf("restored %s into %s\n", config.archive.c_str(), dir.c_str());
  return 0;
}

// The daily run once, for cron or a systemd timer; prints what it did.
int RunDaily(const ServerConfig& config, const char* program) {
  velmora::Installation installation = velmora::LoadInstallation(config);
  if (installation.library_dir.empty()) installation.library_dir = velmora::FindLibraryDir(program);
  std::string report = velmora::RunDailyPage(installation, "Run");
  if (report.empty()) {
    std::printf("the daily run is running on another host (its lease is held); nothing done here\n");
  } else {
    std::fputs(report.c_str(), stdout);
  }
  return 0;
}

// The nightly backup once, for cron or a systemd timer: exit 0 written, 1 failed, 3 another backup
// holds the lease (one in progress, or one that failed within the hour).
int RunBackup(const ServerConfig& config) {
  velmora::Installation installation = velmora::LoadInstallation(config);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const std::string holder = std::string(host) + ":" + std::to_string(getpid()) + ":command line";
  velmora::ScheduledBackup done = velmora::RunScheduledBackupNow(installation, holder);
  if (!done.ran) {
    PrintError("another backup holds the lease (one in progress, or one failed within the hour); nothing done");
    return 3;
  }
  if (!done.succeeded) {
    PrintError(done.text);
    return 1;
  }
  std::printf("%s\n", done.text.c_str());
  return 0;
}

int RestoreMember(const ServerConfig& config, const char* program) {
  velmora::Installation installation = velmora::LoadInstallation(config);
  if (installation.library_dir.empty()) installation.library_dir = velmora::FindLibraryDir(program);
  const std::string from = config.member_archive.empty() ? "" : std::filesystem::absolute(config.member_archive).string();
  std::string problem = from.empty() ? velmora::RunDailyPage(installation, "RestoreMember", config.member_name)
                                     : velmora::RunDailyPage(installation, "RestoreMemberFrom", config.member_name, from);
  if (!problem.empty()) {
    PrintError(config.member_name + ": " + problem);
    return 1;
  }
  std::printf("restored %s from %s\n", config.member_name.c_str(), from.empty() ? "its archive" : from.c_str());
  return 0;
}

// One member's archive to a file (0600), for cron and scripts. Exit 0 written, 1 refused.
int BackupMember(const ServerConfig& config, const char* program) {
  velmora::Installation installation = velmora::LoadInstallation(config);
  if (installation.library_dir.empty()) installation.library_dir = velmora::FindLibraryDir(program);
  const std::string file = std::filesystem::absolute(config.member_archive).string();
  std::string problem = velmora::RunDailyPage(installation, "BackupMember", config.member_name, file);
  if (!problem.empty()) {
    PrintError(config.member_name + ": " + problem);
    return 1;
  }
  std::printf("wrote %s's archive to %s\n", config.member_name.c_str(), file.c_str());
  return 0;
}

// One call of the HTTP API on the local installation, for cron and scripts. Prints the JSON answer
// (--json) or its fields one a line; a refusal goes to stderr. Exit 0 done, 1 refused, 3 failed.
int Api(const ServerConfig& config, const char* program) {
  velmora::Installation installation = velmora::LoadInstallation(config);
  if (installation.library_dir.empty()) installation.library_dir = velmora::FindLibraryDir(program);
  std::string method = config.api_method;
  for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string path = config.api_path;
  if (path.rfind("/api/v1", 0) == 0) path = path.substr(7);
  if (path.empty() || path.front() != '/') path = "/" + path;
  velmora::ApiAnswer answer = velmora::RunApiPage(installation, method, path, config.api_body);
  const bool ok = answer.status >= 200 && answer.status < 300;
  if (config.json_output) {
    std::fputs(answer.body.c_str(), stdout);
  } else {
    nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (!ok) {
      PrintError(body.is_object() && body.contains("error") ? body["error"].get<std::string>() : answer.body);
    } else if (body.is_object()) {
      for (auto& [key, value] : body.items()) {
        std::printf("%s\t%s\n", key.c_str(), value.is_string() ? value.get<std::string>().c_str() : value.dump().c_str());
      }
    } else {
      std::fputs(answer.body.c_str(), stdout);
    }
  }
  return ok ? 0 : answer.status < 500 ? 1 : 3;
}

// Every connection is a descriptor: the soft limit goes up to the hard one.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int Serve(const ServerConfig& config, const char* program) {
  velmora::Installation installation = velmora::LoadInstallation(config);
  if (installation.library_dir.empty()) installation.library_dir = velmora::FindLibraryDir(program);
  velmora::ListenAddress address = velmora::ParseListenAddress(installation.listen);
  // A database of another schema version would fail pages one by one; refuse to start instead.
  for (const velmora::ConfigProblem& problem : velmora::CheckDatabases(installation.data_dir)) {
    if (problem.wrong_schema_version) {
      throw velmora::Error(velmora::err::kDatabase, problem.message);
    }
  }
  RaiseDescriptorLimit();

  // Signals are taken by one waiting thread; every other thread (loops and workers) blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Read before any thread starts: it also takes the variables out of the environment that the page
  // worker processes inherit.
  const velmora::ServiceNotifier notifier = velmora::ServiceNotifier::FromEnvironment();
  const velmora::LogFormat log_format = velmora::LogFormatNamed(installation.log_format);
  std::unique_ptr<velmora::RequestLog> log = config.log_file.empty()
                                                  ? std::make_unique<velmora::RequestLog>(log_format)
                                                  : std::make_unique<velmora::RequestLog>(config.log_file, log_format);
  velmora::HttpServer server(installation, *log,
                             {.threads = config.threads,
                              .event_loops = config.event_loops,
                              .page_queue = config.page_queue,
                              .max_connections = config.max_connections,
                              // Pages run in worker processes started from this same program.
                              .page_program = "/proc/self/exe",
                              .notifier = &notifier});
  int port = server.Bind(address);
  bool ipv6 = address.host.find(':') != std::string::npos;
  std::string url = "http://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(port) + "/";
  const velmora::HttpLimits& limits = server.limits();
  log->Info("serving " + installation.web_root.string() + " on " + url + " (" + std::to_string(limits.page_workers) +
            " page workers, page queue " + std::to_string(limits.page_queue) + "; members' pages at most " +
            std::to_string(limits.member_workers) + " workers together, " + std::to_string(limits.workers_per_member) +
            " each, member queue " + std::to_string(limits.member_queue) + "; at most " +
            std::to_string(limits.max_connections) + " connections)");
  for (const std::string& warning : velmora::PrivateFileWarnings(installation, velmora::ConfigFilePath(config))) {
    log->Error(warning);
  }
  std::printf("velmora-server: serving %s on %s\n", installation.web_root.c_str(), url.c_str());
  if (!installation.tls_listen.empty()) {
    velmora::ListenAddress tls_address = velmora::ParseListenAddress(installation.tls_listen);
    int tls_port = server.BindTls(tls_address);
    bool tls_ipv6 = tls_address.host.find(':') != std::string::npos;
    std::string tls_url = "https://" + (tls_ipv6 ? "[" + tls_address.host + "]" : tls_address.host) + ":" +
                          std::to_string(tls_port) + "/";
    log->Info("serving HTTPS on " + tls_url);
    std::printf("velmora-server: serving HTTPS on %s\n", tls_url.c_str());
  }
  std::fflush(stdout);

  std::atomic<bool> signalled{false};
  std::thread waiter([&] {
    for (;;) {
      int signal_number = 0;
      if (sigwait(&signals, &signal_number) != 0) continue;
      if (signal_number == SIGHUP) {
        if (log->Reopen()) log->Info("log reopened on SIGHUP");
        server.ReloadCertificates();
        continue;
      }
      if (!signalled.exchange(true)) {
        log->Info(std::string("stopping on ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM"));
      }
      notifier.Notify("STOPPING=1");
      server.Stop();
      return;
    }
  });
  // The built-in daily run, unless an outside timer runs --run-daily.
  std::unique_ptr<velmora::DailyTimer> daily;
  if (installation.daily.builtin) daily = std::make_unique<velmora::DailyTimer>(installation, *log, &server.metrics());
  // The nightly archive, unless backup_keep_daily = 0.
  std::unique_ptr<velmora::BackupTimer> backups;
  if (installation.backup.keep_daily > 0) {
    backups = std::make_unique<velmora::BackupTimer>(installation, *log, &server.metrics());
  }
  // The listeners accept from here on: the service manager may start what depends on us.
  server.ServeInBackground();
  notifier.Notify("READY=1\nSTATUS=serving " + url);
  server.Serve();
  daily.reset();
  backups.reset();
  if (!signalled.exchange(true)) kill(getpid(), SIGTERM);  // wakes the waiting thread when serving ended on its own
  waiter.join();
  log->Info("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A page worker process the server started (see server/workers/page_worker.h); not for people to run.
  if (args.size() == 2 && args[0] == "--page-worker") {
    return velmora::RunPageWorker(3, std::strtol(args[1].c_str(), nullptr, 10));
  }
  ServerConfig config;
  try {
    config = velmora::ParseCommandLine(args);
  } catch (const velmora::CommandLineError& e) {
    PrintError(e.what());
    std::fputs(velmora::UsageText().c_str(), stderr);
    return 2;
  }
  try {
    switch (config.mode) {
      case ServerConfig::Mode::kHelp:
        std::fputs(velmora::UsageText().c_str(), stdout);
        return 0;
      case ServerConfig::Mode::kVersion:
        std::puts("velmora-server 1.0");
        return 0;
      case ServerConfig::Mode::kInitDemo:
        return InitDemo(config, argv[0]);
      case ServerConfig::Mode::kInit:
        return Init(config, argv[0]);
      case ServerConfig::Mode::kCheckConfig:
        return CheckConfig(config, argv[0]);
      case ServerConfig::Mode::kBackup:
        return Backup(config);
      case ServerConfig::Mode::kRestore:
        return Restore(config);
      case ServerConfig::Mode::kRunDaily:
        return RunDaily(config, argv[0]);
      case ServerConfig::Mode::kRunBackup:
        return RunBackup(config);
      case ServerConfig::Mode::kApi:
        return Api(config, argv[0]);
      case ServerConfig::Mode::kBackupMember:
        return BackupMember(config, argv[0]);
      case ServerConfig::Mode::kRestoreMember:
        return RestoreMember(config, argv[0]);
      case ServerConfig::Mode::kServe:
        return Serve(config, argv[0]);
    }
  } catch (const std::exception& e) {
    PrintError(Describe(e));
    return 1;
  }
  return 0;
}
