// The per-session request token of the control panel: every state-changing request is a POST whose
// form carries the session's token in the field "csrf_token". Pages put it into their forms through
// the component velmora.RequestToken, which answers only for a logged-in control-panel session.
//
//   <form method="post" action="Admin_bankadd.asp?action=save">
//   <%= Server.CreateObject("velmora.RequestToken").Field() %>   // the hidden input
//
//   if (CarriesRequestToken(request, session)) ...                 // POST with the right token
//
// Thread-safety: the functions use only the objects passed; the component belongs to one request.
#pragma once

#include <string>
#include <string_view>

#include "platform/component/component.h"
#include "platform/host/request.h"
#include "platform/host/state_store.h"

namespace velmora {

inline constexpr std::string_view kRequestTokenField = "csrf_token";

// True when the request is a POST whose form field "csrf_token" equals the session's token
// (compared in constant time).
bool CarriesRequestToken(const Request& request, Session& session);

// The hidden form field that carries the session's token.
std::string RequestTokenField(Session& session);

// velmora.RequestToken: Value() gives the token, Field() the hidden input; both give empty text to
// a session that has not logged in to the control panel. Carried() tells whether this request is a
// POST with the session's token (a page asks before it shows a confirmation step).
class RequestToken : public ComponentBase {
 public:
  RequestToken();
  void OnStartPage(ScriptingContext& context) override;
  void OnEndPage() override {
    session_ = nullptr;
    request_ = nullptr;
  }

 private:
  Session* session_ = nullptr;
  const Request* request_ = nullptr;
};

}  // namespace velmora
