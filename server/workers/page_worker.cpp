#include "server/workers/page_worker.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/component/component_registry.h"
#include "platform/component/dispatch.h"
#include "platform/host/in_process_host.h"
#include "server/http/error_page.h"
#include "server/workers/page_channel.h"
#include "server/pages/page_engine.h"
#include "server/workers/page_exchange.h"
#include "server/pages/page_runner.h"
#include "server/pages/password_component.h"
#include "server/log/request_log.h"
#include "server/sessions/session_values.h"

namespace velmora {
namespace {

// The address space a worker may use: far above a page's memory limit, so that only an allocation
// gone wrong (in a component, in the engine) meets it, and fails there. Not under AddressSanitizer,
// whose shadow memory needs terabytes of address space.
void BoundAddressSpace() {
#if !defined(__SANITIZE_ADDRESS__)
  rlimit limit{};
  const rlim_t bound = rlim_t{4} << 30;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > bound)) {
    limit.rlim_cur = bound;
    setrlimit(RLIMIT_AS, &limit);
  }
#endif
}

constexpr int kWorkerNiceness = 5;

// Each value of the store written as its own text, by lower-case key, to see what a page changed.
using EncodedValues = std::map<std::string, std::pair<std::string, std::string>>;

EncodedValues Encode(const StateStore& store, RequestLog& log) {
  EncodedValues out;
  for (auto& [key, value] : store.Contents()) {
    try {
      out[ToLowerAscii(key)] = {key, WriteSessionValues({{key, value}})};
    } catch (const std::exception&) {
      log.Error("Application(\"" + key + "\") holds an object, which pages of other worker processes cannot see");
    }
  }
  return out;
}

// Sets the Application to exactly what the front sent.
void ReplaceApplication(Application& application, std::string_view text) {
  application.Clear();
  for (auto& [key, value] : ReadSessionValues(text)) application.Set(key, std::move(value));
}

}  // namespace

int RunPageWorker(int socket_fd, long parent_pid) {
  // Dies with the front, even when it was killed; a front that is already gone leaves nothing to do.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(parent_pid)) return 1;
  // Started through /proc/self/exe, the process would be listed as "exe" by ps and top.
  prctl(PR_SET_NAME, "velmora-worker");
  signal(SIGPIPE, SIG_IGN);
  // The script engine's dates ask the C library for the local time zone several times a page; with
  // TZ unset the library looks at /etc/localtime with a stat on every call. Naming that same file
  // (before any thread starts) lets it read the zone once: a worker keeps the zone it started with.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  BoundAddressSpace();
  // Pages yield the processor to the front, whose event loops accept, read and send for every
  // connection: a busy page pool then slows pages, not static files and answers already made.
  errno = 0;
  if (nice(kWorkerNiceness) == -1 && errno != 0) {
    std::fprintf(stderr, "velmora-server: page worker %d keeps its priority: %s\n", getpid(), std::strerror(errno));
  }

  PageChannel channel{UniqueFd(socket_fd)};
  std::string bytes;
  if (channel.Receive(bytes, nullptr, std::nullopt) != PageChannel::kMessage) return 0;

  std::vector<std::pair<std::string, std::string>> lines;
  RequestLog log([&lines](std::string_view kind, std::string_view text) { lines.emplace_back(kind, text); });
  try {
    Installation installation = DecodeInstallation(bytes);
    ComponentRegistry registry(installation.library_dir.string());
    registry.AddLibrary("host", &RegisterHostClasses);
    InProcessHost host(installation, registry);
    PageEngine engine(host.installation(),
                      ScriptLimits{.time = std::chrono::milliseconds(installation.page_time_limit_ms)});
    PageRunner runner(host, engine, log);
    Application& application = host.application();
    EncodedValues known;  // the Application as the front knows this worker's copy
    uint64_t known_version = application.version();
    if (channel.Send(kWorkerReady, -1, std::nullopt) != PageChannel::kMessage) return 0;

    for (;;) {
      if (channel.Receive(bytes, nullptr, std::nullopt) != PageChannel::kMessage) return 0;
      PageCall call = DecodeCall(bytes);
      bytes.clear();
      if (call.application) {
        ReplaceApplication(application, *call.application);
        known = Encode(application, log);
        known_version = application.version();
      }

      PageReply reply;
      auto session = std::make_shared<Session>(call.session_id, call.session_number);
      try {
        for (auto& [key, value] : ReadSessionValues(call.session_values)) session->Set(key, std::move(value));
        if (!call.request_token.empty()) session->RestoreRequestToken(call.request_token);
        session->set_login_name(call.login_name);
        runner.Run(call.raw, call.file, session, reply.answer);
        reply.session_abandoned = session->abandoned();
        reply.session_values = WriteSessionValues(session->Contents());
        reply.request_token = session->KnownRequestToken();
      } catch (const std::exception& e) {
        log.Error("page " + call.raw.path + " failed: " + e.what());
        reply = PageReply();
        SetErrorPage(reply.answer, 500);
        reply.session_values = call.session_values;
        reply.request_token = call.request_token;
      }

      if (application.version() != known_version) {
        EncodedValues now = Encode(application, log);
        std::vector<std::pair<std::string, Variant>> changed;
        for (const auto& [lower, entry] : now) {
          auto it = known.find(lower);
          if (it == known.end() || it->second.second != entry.second) {
            changed.emplace_back(entry.first, application.Get(entry.first));
          }
        }
        for (const auto& [lower, entry] : known) {
          if (now.count(lower) == 0) reply.application_removed.push_back(entry.first);
        }
        reply.application_set = WriteSessionValues(changed);
        known = std::move(now);
        known_version = application.version();
      }

      UniqueFd file = std::move(reply.answer.file);
      reply.has_file = static_cast<bool>(file);
      reply.log_lines = std::move(lines);
      lines.clear();
      const MailTally::Counts mails = host.mail_tally().Take();
      reply.mails_sent = mails.sent;
      reply.mails_failed = mails.failed;
      if (channel.Send(EncodeReply(reply), file ? file.get() : -1, std::nullopt) != PageChannel::kMessage) return 0;
    }
  } catch (const std::exception& e) {
    // Nothing more can be answered: the front sees the socket close, logs it and starts another worker.
    std::string message = std::string("page worker ") + std::to_string(getpid()) + " ends: " + e.what();
    std::fprintf(stderr, "velmora-server: %s\n", message.c_str());
    return 1;
  }
}

}  // namespace velmora
