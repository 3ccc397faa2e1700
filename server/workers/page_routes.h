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
// In this process the components stay bounded by the page's time limit at their statements (the
// time is checked before every call and database waits end with it, host_call_script.h); one that
// runs on without a statement is not stopped. The front engine never runs script: a page that
// changed to hold script between the choice and its run fails (500, logged) rather than run here.
// Thread-safety: Run may be called from several threads at once.
#pragma once

#include "server/http/page_executor.h"
#include "server/pages/page_engine.h"

namespace velmora {

class PageRoutes : public PageExecutor {
 public:
  PageRoutes(PageEngine& front_engine, PageExecutor& front, PageExecutor& workers)
      : front_engine_(front_engine), front_(front), workers_(workers) {}

  void Run(const RawRequest& raw, const std::filesystem::path& file, std::shared_ptr<Session> session,
           HttpAnswer& answer) override {
    PageExecutor& pages = front_engine_.RunsHostCallsOnly(file) ? front_ : workers_;
    pages.Run(raw, file, std::move(session), answer);
  }

 private:
  PageEngine& front_engine_;
  PageExecutor& front_;
  PageExecutor& workers_;
};

}  // namespace velmora
