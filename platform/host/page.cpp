/*
 * Wires one page's request, response, session and server into a scripting context, and runs the
 * lifecycle of its components. CreateObject goes through the server to the constructor's callback,
 * which records and starts each component; End finishes them, from the destructor at the latest.
 */
#include "platform/host/page.h"

#include <exception>

#include "platform/error.h"

namespace velmora {

Page::Page(const Installation& installation, ComponentRegistry& registry, Application& application,
           std::shared_ptr<Session> session, Request request, CodePage code_page,
           std::shared_ptr<ConnectionPool> pool, std::shared_ptr<FileValueCache> file_cache)
    : registry_(registry), application_(application), session_(std::move(session)), request_(std::move(request)) {
  response_.SetBudget(&budget_);
  server_ = std::make_unique<Server>(installation, request_.path(), std::move(code_page),
                                     [this](std::string_view prog_id) -> std::shared_ptr<Dispatch> {
                                       std::shared_ptr<Component> component = registry_.Create(prog_id);
                                       // Recorded before OnStartPage, so a component whose start
                                       // throws still gets OnEndPage.
                                       components_.push_back(component);
                                       component->OnStartPage(*context_);
                                       return component;
                                     },
                                     std::move(pool), std::move(file_cache));
  // Built after server_, which it refers to; the callback above reads context_ only when an object
  // is created.
  context_ = std::make_unique<ScriptingContext>(application_, request_, response_, *session_, *server_);
}

Page::~Page() {
  try {
    End();
  } catch (...) {
    // A page end that fails here has no one left to report to; End() is normally called explicitly.
  }
}

std::shared_ptr<Dispatch> Page::CreateObject(std::string_view prog_id) { return server_->CreateObject(prog_id); }

void Page::End() {
  if (ended_) return;
  // Set before the loop, so the destructor won't repeat the work after End throws.
  ended_ = true;
  std::exception_ptr first;
  // Last created ends first.
  for (auto it = components_.rbegin(); it != components_.rend(); ++it) {
    try {
      (*it)->OnEndPage();
    } catch (...) {
      // Keeps the first failure and lets the remaining components end before it is rethrown.
      if (!first) first = std::current_exception();
    }
  }
  components_.clear();
  if (first) std::rethrow_exception(first);
}

}  // namespace velmora
