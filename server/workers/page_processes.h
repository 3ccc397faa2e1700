// PageProcesses: runs pages in a pool of page worker processes (page_worker.h), one page at a time
// each, so that a page can be stopped whatever it does: a page still running past its time limit (a
// loop without end, a long regular expression, a blocked call) gets its process killed, its request
// answers 500 and the time-limit error is logged, and a new process takes the place of the old one
// at once. A worker that dies (a crash, the kernel's out-of-memory killer) costs only its own page.
// Members' page scripts therefore never run inside the process that holds the connections.
//
//   PageProcesses pages(installation, host.application(), log,
//                       {.program = "/proc/self/exe", .processes = 16});
//   pages.Start();                              // starts the workers
//   pages.Run(raw, file, session, answer);      // from up to `processes` threads at once
//   pages.StopAll();                            // kills the workers; later pages answer 503
//
// The front keeps Session and Application: each call carries the visitor's session (the worker's
// answer brings it back as the page left it) and, when this worker's copy is out of date, the whole
// Application; the worker answers what the page set or removed in Application, which the front applies.
// Two pages changing the same Application value at once: the later answer wins. Objects are not
// shared through Application (they cannot leave a process).
//
// Timing: the worker's engine stops a page that allocates or calls the host at the time limit; the
// front kills the process `grace` after the limit when the page did not end by itself. A new
// worker's start (loading its program and the installation) does not count against the page's
// time: the page goes to it once it says it is ready.
// Thread-safety: Run from several threads at once (at most `processes` run, the others wait); StopAll
// from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/state_store.h"
#include "platform/installation.h"
#include "platform/mail_tally.h"
#include "server/workers/page_channel.h"
#include "server/http/page_executor.h"
#include "server/log/request_log.h"

namespace velmora {

struct PageProcessOptions {
  std::filesystem::path program;  // an executable that runs RunPageWorker for "--page-worker PID"
  int processes = 16;
  std::chrono::milliseconds grace{500};
  // Where the mails the workers' pages sent are counted (each reply carries its page's); may be null.
  MailTally* mails = nullptr;
};

class PageProcesses : public PageExecutor {
 public:
  PageProcesses(const Installation& installation, Application& application, RequestLog& log,
                PageProcessOptions options);
  ~PageProcesses() override;
  PageProcesses(const PageProcesses&) = delete;
  PageProcesses& operator=(const PageProcesses&) = delete;

  // Starts every worker (a worker that cannot start is started again by the next page it would run).
  void Start();
  void Run(const RawRequest& raw, const std::filesystem::path& file, std::shared_ptr<Session> session,
           HttpAnswer& answer) override;
  // Kills every worker, also those running a page (their pages answer 500); pages after it answer 503.
  void StopAll();

  // The worker processes' ids, for tests and the log (-1 for a slot without a process).
  std::vector<pid_t> Pids() const;

 private:
  struct Worker {
    std::atomic<pid_t> pid{-1};  // read by StopAll while the page's thread may end the process
    std::unique_ptr<PageChannel> channel;
    uint64_t application_version = ~uint64_t{0};  // the Application version this worker's copy has
    bool busy = false;
    bool ready = false;  // the process has said it is ready for pages
  };

  Worker& Take();
  void Give(Worker& worker);
  // Starts a process in the slot; false (logged) when it cannot.
  bool Spawn(Worker& worker);
  // Waits for a new process to say it is ready; otherwise ends it and returns how, for the log.
  std::optional<std::string> AwaitReady(Worker& worker);
  // Kills the slot's process (when it has one) and waits for it; returns how it ended, for the log.
  std::string End(Worker& worker);

  const Installation& installation_;
  Application& application_;
  RequestLog& log_;
  PageProcessOptions options_;
  std::chrono::milliseconds time_limit_;
  std::string installation_message_;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<Worker> workers_;
  bool stopping_ = false;
};

}  // namespace velmora
