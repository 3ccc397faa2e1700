// PageExecutor: what runs one ".asp" page for the HTTP front and fills its answer. Two kinds:
// PageRunner runs the page on the calling thread, in this process; PageProcesses hands it to a page
// worker process that can be stopped whatever the page does.
//
//   PageExecutor& pages = ...;
//   HttpAnswer answer;
//   pages.Run(raw, target.file, session, answer);   // the session as the page leaves it
//
// Failure: a failing page fills a 500 answer and logs why; Run does not throw for a page's errors.
// Thread-safety: Run may be called from several threads at once.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/host/raw_request.h"
#include "platform/host/state_store.h"
#include "server/http/http_answer.h"

namespace velmora {

class PageExecutor {
 public:
  virtual ~PageExecutor() = default;
  virtual void Run(const RawRequest& raw, const std::filesystem::path& file, std::shared_ptr<Session> session,
                   HttpAnswer& answer) = 0;
};

}  // namespace velmora
