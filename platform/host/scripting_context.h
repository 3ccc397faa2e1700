// ScriptingContext: what the host hands a component in OnStartPage: the page's Application, Request,
// Response, Session and Server objects, valid until the page ends.
//
// Thread-safety: one request's thread.
#pragma once

#include "platform/host/request.h"
#include "platform/host/response.h"
#include "platform/host/server.h"
#include "platform/host/state_store.h"

namespace velmora {

class ScriptingContext {
 public:
  ScriptingContext(Application& application, Request& request, Response& response, Session& session,
                   Server& server)
      : application_(application), request_(request), response_(response), session_(session), server_(server) {}

  Application& application() const { return application_; }
  Request& request() const { return request_; }
  Response& response() const { return response_; }
  Session& session() const { return session_; }
  Server& server() const { return server_; }

 private:
  Application& application_;
  Request& request_;
  Response& response_;
  Session& session_;
  Server& server_;
};

}  // namespace velmora
