// PageRoutes: where a page runs. A page whose compiled form runs no script (text, includes and calls
// of host objects and the installation's components with literal text: every page of the mobile
// site, see server/pages/host_call_script.h) runs in this process, on the calling page thread,
// without the hop to a worker process; every page with script goes to the page worker processes,
// which can be stopped whatever the script does. Members' pages follow the same rule: once a page
// holds script it runs in a worker.
//
//   PageEngine front_engine(installation, limits, PageEngine::Pages::kHostCallsOnly);
//   PageRunner front(host, front_engine, log);
//   PageRoutes pages(front_engine, front, processes);
//   pages.Run(raw, file, session, answer);
//
// With `on_loop` (the installation's database is the local SQLite file, so such a page waits on
// nothing but local files) these pages may also run on the event loop that received them (OnLoop,
// loop_pages.h), without the hand-over to a page thread and back; on a database server they stay on
// the page threads, whose round trips must not hold a loop.
//
// In this process the components stay bounded by the page's time limit at their statements (the
// time is checked before every call and database waits end with it, host_call_script.h); one that
// runs on without a statement is not stopped. The front engine never runs script: a page that
// changed to hold script between the choice and its run fails (500, logged) rather than run here.
// A page found to hold script goes to the workers without another look at its files for
// kScriptVerdictAge: the workers run every page (and check its files themselves), so a page that
// lost its script meanwhile only takes the hop a moment longer; a page run here is checked on
// every request.
// Thread-safety: Run may be called from several threads at once.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/http/loop_pages.h"
#include "server/http/page_executor.h"
#include "server/pages/page_engine.h"

namespace velmora {

class PageRoutes : public PageExecutor, public LoopPages {
 public:
  static constexpr std::chrono::milliseconds kScriptVerdictAge{1000};

  PageRoutes(PageEngine& front_engine, PageExecutor& front, PageExecutor& workers, bool on_loop = false)
      : front_engine_(front_engine), front_(front), workers_(workers), on_loop_(on_loop) {}

  void Run(const RawRequest& raw, const std::filesystem::path& file, std::shared_ptr<Session> session,
           HttpAnswer& answer) override {
    PageExecutor& pages = InFront(file) ? front_ : workers_;
    pages.Run(raw, file, std::move(session), answer);
  }

  PageExecutor* OnLoop(const std::filesystem::path& file) override {
    return on_loop_ && InFront(file) ? &front_ : nullptr;
  }

 private:
  static constexpr size_t kMaxScriptPages = 4096;

  bool InFront(const std::filesystem::path& file) {
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = script_pages_.find(file.native());
      if (it != script_pages_.end() && now - it->second < kScriptVerdictAge) return false;
    }
    if (front_engine_.RunsHostCallsOnly(file)) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (script_pages_.size() >= kMaxScriptPages) script_pages_.clear();
    script_pages_[file.native()] = now;
    return false;
  }

  PageEngine& front_engine_;
  PageExecutor& front_;
  PageExecutor& workers_;
  const bool on_loop_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> script_pages_;  // when found
};

}  // namespace velmora
