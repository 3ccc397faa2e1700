// PageContext: the state of one control-panel request as the components see it.
//
// Filled by StartPage, emptied by EndPage. It is held per worker thread (CurrentPage()): every
// component that one page creates on that thread reads and writes the same PageContext, so the
// second component's page start replaces the connection and recordset of the first. This is the one
// piece of state outside the objects passed around, and it lives only between a page start and its
// page end.
//
// Thread-safety: thread-local; never shared between requests.
#pragma once

#include <memory>
#include <string>

#include "platform/conn_settings.h"
#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/host/scripting_context.h"

namespace velmora {

// The four database settings read from conn.asp.
struct PageContext {
  ScriptingContext* scripting_context = nullptr;
  Application* application = nullptr;
  Request* request = nullptr;
  Response* response = nullptr;
  Session* session = nullptr;
  Server* server = nullptr;
  std::unique_ptr<Connection> connection;
  std::shared_ptr<Recordset> recordset;  // shared so a page script can keep reading it
  ConnSettings settings;
  std::string connection_string;

  bool started() const { return scripting_context != nullptr; }
  // Takes the context's host objects, in the order the page start takes them.
  void BindHostObjects(ScriptingContext& context);
  // Drops the references to the host objects (the page end).
  void ReleaseHostObjects();
};

// The calling thread's PageContext.
PageContext& CurrentPage();

}  // namespace velmora
