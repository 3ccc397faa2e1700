#include "framework/once_key.h"

#include "framework/request_guards.h"
#include "platform/host/scripting_context.h"
#include "platform/random_text.h"

namespace velmora {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kShortestKey = 16;
constexpr size_t kLongestKey = 64;

bool IsKeyText(std::string_view text) {
  if (text.size() < kShortestKey || text.size() > kLongestKey) return false;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

std::string NewOnceKey() { return RandomHex(kKeyBytes); }

std::string OnceKeyField() {
  return "<input type=\"hidden\" name=\"" + std::string(kOnceKeyField) + "\" value=\"" + NewOnceKey() + "\">";
}

std::optional<std::string> PostedOnceKey(const Request& request) {
  if (!EqualsIgnoreCase(request.ServerVariable("REQUEST_METHOD"), "POST")) return std::nullopt;
  std::optional<std::string> sent = request.Form().Item(kOnceKeyField);
  if (!sent || !IsKeyText(*sent)) return std::nullopt;
  return sent;
}

OnceKey::OnceKey() : ComponentBase("OnceKey") {
  AddMethod("Value", [this](Args&) {
    return Variant(session_ && IsLoggedIn(*session_) ? NewOnceKey() : std::string());
  });
  AddMethod("Field", [this](Args&) {
    return Variant(session_ && IsLoggedIn(*session_) ? OnceKeyField() : std::string());
  });
}

void OnceKey::OnStartPage(ScriptingContext& context) { session_ = &context.session(); }

}  // namespace velmora
