// velmora-server: serves an installation over HTTP, or creates a demo installation.
//
//   velmora-server --init-demo DIR
//   velmora-server --root DIR --listen 127.0.0.1:8080
//
// Signals: SIGTERM and SIGINT stop the server cleanly (no new connections, requests in flight
// finish); SIGHUP reopens the log file, for log rotation. A port already in use is an error at start.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "server/demo_installer.h"
#include "server/http_server.h"
#include "server/request_log.h"
#include "server/server_config.h"

namespace {

using velmora::ServerConfig;

void PrintError(const std::string& message) { std::fprintf(stderr, "velmora-server: %s\n", message.c_str()); }

std::string Describe(const std::exception& e) {
  if (auto* error = dynamic_cast<const velmora::Error*>(&e)) return error->description();
  return e.what();
}

int InitDemo(const ServerConfig& config, const char* program) {
  std::filesystem::path source = velmora::FindDemoSource(program, config.demo_source);
  velmora::InstallDemo(source, config.init_demo_dir);
  std::filesystem::path dir = std::filesystem::absolute(config.init_demo_dir).lexically_normal();
  std::printf("created the demo installation in %s\n  serve it with: %s --root %s --listen 127.0.0.1:8080\n",
              dir.c_str(), program, dir.c_str());
  return 0;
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
  RaiseDescriptorLimit();

  // Signals are taken by one waiting thread; every other thread (loops and workers) blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<velmora::RequestLog> log = config.log_file.empty()
                                                  ? std::make_unique<velmora::RequestLog>()
                                                  : std::make_unique<velmora::RequestLog>(config.log_file);
  velmora::HttpServer server(installation, *log,
                             {.threads = config.threads,
                              .event_loops = config.event_loops,
                              .page_queue = config.page_queue,
                              .max_connections = config.max_connections});
  int port = server.Bind(address);
  bool ipv6 = address.host.find(':') != std::string::npos;
  std::string url = "http://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(port) + "/";
  const velmora::HttpLimits& limits = server.limits();
  log->Info("serving " + installation.web_root.string() + " on " + url + " (" + std::to_string(limits.page_workers) +
            " page workers, page queue " + std::to_string(limits.page_queue) + ", at most " +
            std::to_string(limits.max_connections) + " connections)");
  std::printf("velmora-server: serving %s on %s\n", installation.web_root.c_str(), url.c_str());
  std::fflush(stdout);

  std::atomic<bool> signalled{false};
  std::thread waiter([&] {
    for (;;) {
      int signal_number = 0;
      if (sigwait(&signals, &signal_number) != 0) continue;
      if (signal_number == SIGHUP) {
        if (log->Reopen()) log->Info("log reopened on SIGHUP");
        continue;
      }
      if (!signalled.exchange(true)) {
        log->Info(std::string("stopping on ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM"));
      }
      server.Stop();
      return;
    }
  });
  server.Serve();
  if (!signalled.exchange(true)) kill(getpid(), SIGTERM);  // wakes the waiting thread when serving ended on its own
  waiter.join();
  log->Info("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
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
      case ServerConfig::Mode::kServe:
        return Serve(config, argv[0]);
    }
  } catch (const std::exception& e) {
    PrintError(Describe(e));
    return 1;
  }
  return 0;
}
