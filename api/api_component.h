// Api (velmora.Api): the HTTP API's calls (api_routes.h), answered in one page of the installation,
// "Admin_api.asp", that the front runs for every request under /api/v1/ on the installation's own
// names, in a page worker like every panel page:
//
//   <% Server.CreateObject("velmora.Api").Answer() %>
//
// The front passes the call's path below /api/v1 in the header X-Api-Route and gives the page a
// session of its own that is never kept. Answer authenticates the bearer key (api_key_store.h),
// fills that session as a login of the key's owner would ("UserID", "UserName", "UserCode") with
// "AuditVia" "api key <name>", and then runs the call through the panel's own components
// (panel_call.h): the same checks, the same refusals (their messages, in UTF-8, as the "error"
// field, with status 403 for a refused caller and 422 for a refused value), the same audit rows with
// the owner as actor. Every call also writes an audit row "api_call" (method, path, status).
//
// A call that changes state may carry an Idempotency-Key header: the first answer is kept (table
// once_key, as the panel's money forms keep theirs) and the same key with the same body answers it
// again without doing anything; with another body it answers 422. Money calls also hand the key to
// the booking component, so two requests racing with one key still book once.
//
// The command line (velmora-server --api) runs the same page in-process with a session it marks
// "ApiLocal": the call acts as the installation's first administrator account, AuditVia "command
// line", and needs no key.
// Failure: an unexpected error of a call answers 500 with its description (logged by the host).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_routes.h"
#include "platform/component/component.h"

namespace velmora {

class Api : public ComponentBase {
 public:
  Api();
  void OnStartPage(ScriptingContext& context) override { context_ = &context; }
  void OnEndPage() override { context_ = nullptr; }

  struct Result {
    int status = 200;
    nlohmann::json body;
  };

 private:
  void Answer();
  Result Run(const ApiRoute& route, const std::vector<std::string>& params, const nlohmann::json& in);
  // Sets the session for the key's owner; the refusal when the key is refused.
  std::optional<Result> Authenticate();

  ScriptingContext* context_ = nullptr;
  int32_t key_id_ = 0;
};

}  // namespace velmora
