// LoopPages: which pages may run on the event loop that received them instead of being handed to a
// page thread and back. Such a page waits on nothing but local files (the installation's embedded
// database file among them): no worker process, no round trip to a database server, so the
// hand-over would cost more than the page. The page's time limit still bounds it at its statements.
//
//   LoopPages* loop = ...;
//   if (PageExecutor* here = loop->OnLoop(file)) here->Run(raw, file, session, answer);
//   else -> hand the page to the page threads
//
// Thread-safety: OnLoop may be called from every event loop at once.
#pragma once

#include <filesystem>

#include "server/http/page_executor.h"

namespace velmora {

class LoopPages {
 public:
  virtual ~LoopPages() = default;
  // What runs the page of `file` on the calling event loop; nullptr: the page runs on a page thread.
  virtual PageExecutor* OnLoop(const std::filesystem::path& file) = 0;
};

}  // namespace velmora
