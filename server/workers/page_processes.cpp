/*
 * Hands each page to a child process over a socket pair and carries what comes back into the
 * front's session, Application, log and answer. A page's thread takes a free slot, fills it with a
 * process if it is empty, waits for the ready message, sends the call and waits for the reply
 * under one deadline. The mutex guards the busy and stopping flags and is held while a process is
 * spawned; the waits for readiness and for replies run without it, because the busy flag already
 * reserves the slot for one thread. A null channel marks an empty slot, which the next page
 * refills.
 */
#include "server/workers/page_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>

#include "server/http/error_page.h"
#include "server/workers/page_exchange.h"
#include "server/pages/script_runtime.h"
#include "server/sessions/session_values.h"

extern char** environ;

namespace velmora {
namespace {

// The worker's end of the socket pair becomes its descriptor 3.
constexpr int kWorkerSocket = 3;
// How long a new worker may take to accept its installation and say it is ready.
constexpr std::chrono::seconds kStartTimeout{10};

// Turns a waitpid status into log text: a worker that returned 1 gives "exit status 1", one killed
// by SIGKILL gives "signal 9, Killed".
std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = sigdescr_np(WTERMSIG(status));
    return "signal " + std::to_string(WTERMSIG(status)) + (name != nullptr ? std::string(", ") + name : "");
  }
  return "status " + std::to_string(status);
}

}  // namespace

// The installation is encoded once here and the same bytes go to each new worker. A process count
// of 0 or less still gives one slot. The vector keeps its size afterwards, so the references Take
// hands out stay valid.
PageProcesses::PageProcesses(const Installation& installation, Application& application, RequestLog& log,
                             PageProcessOptions options)
    : installation_(installation),
      application_(application),
      log_(log),
      options_(std::move(options)),
      time_limit_(installation.page_time_limit_ms),
      installation_message_(EncodeInstallation(installation)),
      workers_(static_cast<size_t>(std::max(1, options_.processes))) {}

// StopAll does not wait for pages still running, so Run must have returned in all threads before
// the object is destroyed.
PageProcesses::~PageProcesses() { StopAll(); }

void PageProcesses::Start() {
  for (Worker& worker : workers_) {
    // Locked per slot, not around the loop, so that pages and StopAll can get in between two
    // spawns. A slot already filled by a page is left alone.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_ && !worker.channel) Spawn(worker);
  }
}

// Call with mutex_ held and the slot empty. True means the process exists and was sent the
// installation; it may still fail to load it, which AwaitReady finds out.
bool PageProcesses::Spawn(Worker& worker) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    log_.Error(std::string("cannot start a page worker: socketpair: ") + std::strerror(errno));
    return false;
  }
  UniqueFd mine(pair[0]);
  UniqueFd theirs(pair[1]);
  if (theirs.get() == kWorkerSocket) {
    // dup2 onto itself would keep close-on-exec: move it out of the way first.
    theirs = UniqueFd(fcntl(theirs.get(), F_DUPFD_CLOEXEC, kWorkerSocket + 1));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both ends of the pair are close-on-exec. The dup2 copy is not, so descriptor 3 is the one end
  // that survives into the worker's program.
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), kWorkerSocket);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The front blocks the stopping signals in its threads and takes them itself; the worker starts
  // with none blocked and the default actions, in a process group of its own (a terminal's Ctrl-C
  // reaches the front, which then stops the workers).
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // The worker compares this id with its own parent's and exits if the front has already gone.
  std::string parent = std::to_string(getpid());
  std::string name = "velmora-server";
  std::string flag = "--page-worker";
  char* argv[] = {name.data(), flag.data(), parent.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below.
  int rc = posix_spawn(&pid, options_.program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    log_.Error("cannot start a page worker (" + options_.program.string() + "): " + std::strerror(rc));
    return false;
  }
  // With this copy still open in the front, a worker's death would not show as a closed socket.
  theirs.Reset();
  worker.pid = pid;
  worker.channel = std::make_unique<PageChannel>(std::move(mine));
  // Matches no version counted up from zero, so the first page sent to this process carries the
  // whole Application.
  worker.application_version = ~uint64_t{0};
  worker.ready = false;
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  if (worker.channel->Send(installation_message_, -1, deadline) != PageChannel::kMessage) {
    log_.Error("a page worker ended as it started (" + End(worker) + ")");
    return false;
  }
  return true;
}

// Returns nothing on success. On failure the slot is left empty, so Run's next attempt spawns a
// new process.
std::optional<std::string> PageProcesses::AwaitReady(Worker& worker) {
  std::string said;
  PageChannel::Result result =
      worker.channel->Receive(said, nullptr, std::chrono::steady_clock::now() + kStartTimeout);
  if (result == PageChannel::kMessage && said == kWorkerReady) {
    worker.ready = true;
    return std::nullopt;
  }
  std::string how = End(worker);
  if (result == PageChannel::kTimedOut) {
    return "it was not ready within " + std::to_string(kStartTimeout.count()) + " seconds (" + how + ")";
  }
  return "it ended as it started (" + how + ")";
}

std::string PageProcesses::End(Worker& worker) {
  worker.channel.reset();
  // The id leaves the slot before the process is reaped, so a later read by StopAll or Pids finds
  // -1 and not a number the system may reuse.
  pid_t pid = worker.pid.exchange(-1);
  // Also keeps -1 away from kill, where it would mean all processes the front may signal.
  if (pid <= 0) return "no process";
  ::kill(pid, SIGKILL);
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? "not found" : HowItEnded(status);
}

PageProcesses::Worker& PageProcesses::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    for (Worker& worker : workers_) {
      if (!worker.busy) {
        worker.busy = true;
        return worker;
      }
    }
    // Another thread may take the freed slot first, so the scan starts again after each wake-up.
    idle_.wait(lock);
  }
}

void PageProcesses::Give(Worker& worker) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    worker.busy = false;
    // StopAll leaves busy slots to their threads; this ends a process that is still there when its
    // page finishes.
    if (stopping_) End(worker);
  }
  idle_.notify_one();
}

void PageProcesses::Run(const RawRequest& raw, const std::filesystem::path& file, std::shared_ptr<Session> session,
                        HttpAnswer& answer) {
  Worker& worker = Take();
  struct GiveBack {
    PageProcesses& pool;
    Worker& worker;
    ~GiveBack() { pool.Give(worker); }
  } give_back{*this, worker};

  PageCall call;
  call.raw = raw;
  call.file = file.string();
  call.session_id = session->id();
  call.session_number = session->number();
  call.session_values = WriteSessionValues(session->Contents());
  call.request_token = session->KnownRequestToken();
  call.login_name = session->login_name();

  // A worker that died while idle (or did not start) is replaced, once, before the page is given up.
  // The page's time counts from when it goes to a worker that is ready for it.
  std::chrono::steady_clock::time_point deadline;
  // Example: a worker died while idle, so Send fails on attempt 0 and End empties the slot;
  // attempt 1 spawns a fresh one. A successful Send leaves the loop, and a later failure is not
  // retried, since the page may already have had effects.
  for (int attempt = 0;; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) {
        SetErrorPage(answer, 503);
        return;
      }
      if (!worker.channel && !Spawn(worker)) {
        log_.Error("page " + raw.path + " failed: no page worker could be started");
        SetErrorPage(answer, 500);
        return;
      }
    }
    std::optional<std::string> failure;
    if (!worker.ready) failure = AwaitReady(worker);
    if (!failure) {
      // Read before the contents: a change made in between is then sent again with a later call
      // instead of being missed.
      const uint64_t version = application_.version();
      if (worker.application_version != version) {
        call.application = WriteSessionValues(application_.Contents());
      } else {
        call.application.reset();
      }
      // One deadline covers sending and the reply. With a limit of 2000 ms and the default grace
      // of 500 ms, the worker is killed after 2500 ms.
      deadline = std::chrono::steady_clock::now() + time_limit_ + options_.grace;
      if (worker.channel->Send(EncodeCall(call), -1, deadline) == PageChannel::kMessage) {
        if (call.application) worker.application_version = version;
        break;
      }
      failure = "it ended before taking the page (" + End(worker) + ")";
    }
    if (attempt == 1) {
      log_.Error("page " + raw.path + " failed: no page worker took it: " + *failure);
      SetErrorPage(answer, 500);
      return;
    }
  }

  std::string bytes;
  UniqueFd passed;
  PageChannel::Result result = worker.channel->Receive(bytes, &passed, deadline);
  if (result != PageChannel::kMessage) {
    std::string how = End(worker);
    bool stopping;
    {
      // StopAll sets the flag before it kills, so a page ended by that kill finds it set here.
      std::lock_guard<std::mutex> lock(mutex_);
      stopping = stopping_;
    }
    if (stopping) {
      log_.Error("page " + raw.path + " failed: the server stopped while it ran");
    } else if (result == PageChannel::kTimedOut) {
      log_.Error("page " + raw.path + " failed: " + TimeLimitMessage(time_limit_) +
                 "; its worker process was stopped and replaced");
    } else {
      log_.Error("page " + raw.path + " failed: its worker process ended (" + how + ") and was replaced");
    }
    if (!stopping) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked again because StopAll may have run since the flag was read. Spawning now lets the
      // new process load before the next page needs it; if it fails, that page tries again.
      if (!stopping_) Spawn(worker);
    }
    SetErrorPage(answer, 500);
    return;
  }

  PageReply reply;
  try {
    reply = DecodeReply(bytes);
  } catch (const std::exception& e) {
    // A worker whose reply cannot be read is ended, and the next page in this slot starts a new
    // one.
    log_.Error("page " + raw.path + " failed: " + e.what() + " (" + End(worker) + ")");
    SetErrorPage(answer, 500);
    return;
  }
  if (options_.mails != nullptr) options_.mails->Add({reply.mails_sent, reply.mails_failed});
  for (const auto& [kind, text] : reply.log_lines) {
    if (kind == "info") {
      log_.Info(text);
    } else {
      log_.Error(text);
    }
  }

  if (reply.session_abandoned) {
    session->Abandon();
  } else {
    // Cleared first, so that keys the page removed disappear too. An empty token in the reply
    // leaves the session's own token as it is.
    session->Clear();
    for (auto& [key, value] : ReadSessionValues(reply.session_values)) session->Set(key, std::move(value));
    if (!reply.request_token.empty()) session->RestoreRequestToken(reply.request_token);
  }
  try {
    if (!reply.application_set.empty()) {
      // Only what the page changed is applied, so values other pages set under other keys
      // meanwhile stay.
      for (auto& [key, value] : ReadSessionValues(reply.application_set)) application_.Set(key, std::move(value));
    }
    for (const std::string& key : reply.application_removed) application_.Remove(key);
  } catch (const std::exception& e) {
    log_.Error("page " + raw.path + ": its Application values were not kept: " + e.what());
  }

  answer = std::move(reply.answer);
  if (reply.has_file) {
    if (!passed) {
      log_.Error("page " + raw.path + " failed: the file it sends did not arrive from its worker");
      // Drops the status and headers meant for the download before the error page is written.
      answer = HttpAnswer();
      SetErrorPage(answer, 500);
      return;
    }
    answer.file = std::move(passed);
  }
}

// Returns once idle workers are reaped; busy ones are only killed here, and their own threads
// finish the work.
void PageProcesses::StopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  for (Worker& worker : workers_) {
    if (worker.busy) {
      // Its page's thread sees the socket close, answers and reaps the process.
      if (pid_t pid = worker.pid.load(); pid > 0) ::kill(pid, SIGKILL);
    } else {
      End(worker);
    }
  }
  idle_.notify_all();
}

std::vector<pid_t> PageProcesses::Pids() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<pid_t> pids;
  for (const Worker& worker : workers_) pids.push_back(worker.pid.load());
  return pids;
}

}  // namespace velmora
