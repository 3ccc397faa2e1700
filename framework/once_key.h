// The one-time key of a money form. Every form that moves money (the ledger's bookings, the charged
// term change) carries a fresh random key in the hidden field "once_key"; the component that books
// keeps the key with its answer in the booking's own transaction (accounts/used_key.h), so that the
// same form sent twice (a double click, a retry after an error page, the browser's back button)
// books once and the second answer repeats the first. Pages put the field into their forms through
// the component velmora.OnceKey, beside the request token:
//
//   <form method="post" action="Admin_bankadd.asp?action=save">
//   <%= Server.CreateObject("velmora.RequestToken").Field() %><%= Server.CreateObject("velmora.OnceKey").Field() %>
//
//   std::optional<std::string> key = PostedOnceKey(request);   // nullopt: the form carried none
//
// A key is 16 to 64 letters, digits, "-" or "_"; a form field of any other text counts as no key (a
// form without a key books as before, once per submission).
// Thread-safety: the functions use only the objects passed; the component belongs to one request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/component/component.h"
#include "platform/host/request.h"
#include "platform/host/state_store.h"

namespace velmora {

inline constexpr std::string_view kOnceKeyField = "once_key";

// A fresh key: 32 hexadecimal digits from the system's cryptographic source.
std::string NewOnceKey();

// The hidden form field that carries a fresh key.
std::string OnceKeyField();

// The key the posted form carries, when it carries a well-formed one.
std::optional<std::string> PostedOnceKey(const Request& request);

// velmora.OnceKey: Value() gives a fresh key, Field() the hidden input holding one; both give empty
// text to a session that has not logged in to the control panel.
class OnceKey : public ComponentBase {
 public:
  OnceKey();
  void OnStartPage(ScriptingContext& context) override;
  void OnEndPage() override { session_ = nullptr; }

 private:
  Session* session_ = nullptr;
};

}  // namespace velmora
