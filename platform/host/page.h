// Page: one running page of the host: its host objects and the components it created.
//
// The order of a page, in one place:
//   1. the host builds the Request from the raw request in the page's code page and a Page around it;
//   2. the page script runs; each CreateObject of a component creates it by ProgID and calls its
//      OnStartPage with the page's ScriptingContext at once;
//   3. the script calls component methods; after every call the host checks Response::ended() and
//      stops the script when the response has ended (Response.End, Response.Redirect, ShowError);
//   4. End() calls OnEndPage of every component, newest first, also after a failed script;
//   5. the host encodes Response::Body() in the response's charset and sends it.
//
//   InProcessHost host(installation, registry);
//   auto page = host.BeginPage(raw, session);
//   auto obj = page->CreateObject("velmora.chklogin");
//   Args args{Variant("anna")};
//   obj->Invoke("chklogin", args);
//   page->End();
//
// Thread-safety: one request's thread.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/component_registry.h"
#include "platform/host/memory_budget.h"
#include "platform/host/scripting_context.h"

namespace velmora {

class Page {
 public:
  Page(const Installation& installation, ComponentRegistry& registry, Application& application,
       std::shared_ptr<Session> session, Request request, CodePage code_page,
       std::shared_ptr<ConnectionPool> pool = nullptr, std::shared_ptr<FileValueCache> file_cache = nullptr);
  ~Page();  // runs End()
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  ScriptingContext& context() { return *context_; }
  Application& application() { return application_; }
  Request& request() { return request_; }
  Response& response() { return response_; }
  Session& session() { return *session_; }
  Server& server() { return *server_; }
  // What the page holds: script heap, output, stored values (see memory_budget.h).
  MemoryBudget& budget() { return budget_; }

  // Creates a component (started at once) or a platform object; see Server::CreateObject.
  std::shared_ptr<Dispatch> CreateObject(std::string_view prog_id);
  // Ends every component, newest first. Errors of an OnEndPage are collected and the first is
  // rethrown after all have run. Calling it again does nothing.
  void End();

 private:
  ComponentRegistry& registry_;
  Application& application_;
  std::shared_ptr<Session> session_;
  Request request_;
  MemoryBudget budget_;
  Response response_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<ScriptingContext> context_;
  std::vector<std::shared_ptr<Component>> components_;
  bool ended_ = false;
};

}  // namespace velmora
