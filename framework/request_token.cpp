/*
 * Ties a posted form to its session: the token is written into a hidden field and compared when
 * the form comes back. The component holds only pointers taken at its page start, so without them
 * its methods answer with empty text or false.
 */
#include "framework/request_token.h"

#include <sodium.h>

#include "framework/request_guards.h"
#include "platform/host/scripting_context.h"

namespace velmora {

bool CarriesRequestToken(const Request& request, Session& session) {
  if (!EqualsIgnoreCase(request.ServerVariable("REQUEST_METHOD"), "POST")) return false;
  std::optional<std::string> sent = request.Form().Item(kRequestTokenField);
  if (!sent) return false;
  const std::string expected = session.RequestToken();
  // sodium_memcmp takes a single length for both buffers, so the sizes must match first; otherwise
  // it could read past the end of the shorter one.
  return sent->size() == expected.size() && sodium_memcmp(sent->data(), expected.data(), expected.size()) == 0;
}

std::string RequestTokenField(Session& session) {
  return "<input type=\"hidden\" name=\"" + std::string(kRequestTokenField) + "\" value=\"" +
         session.RequestToken() + "\">";
}

RequestToken::RequestToken() : ComponentBase("RequestToken") {
  AddMethod("Value", [this](Args&) {
    return Variant(session_ && IsLoggedIn(*session_) ? session_->RequestToken() : std::string());
  });
  AddMethod("Field", [this](Args&) {
    return Variant(session_ && IsLoggedIn(*session_) ? RequestTokenField(*session_) : std::string());
  });
  AddMethod("Carried", [this](Args&) {
    return Variant(session_ && request_ && IsLoggedIn(*session_) && CarriesRequestToken(*request_, *session_));
  });
}

void RequestToken::OnStartPage(ScriptingContext& context) {
  session_ = &context.session();
  request_ = &context.request();
}

}  // namespace velmora
