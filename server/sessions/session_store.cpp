/*
 * Makes and checks session ids: Create draws 32 random bytes as hex text, and IsSessionId accepts
 * exactly 64 lower-case hex digits, refusing upper-case ones.
 */
#include "server/sessions/session_store.h"

#include "platform/random_text.h"

namespace velmora {
namespace {

constexpr size_t kIdBytes = 32;

}  // namespace

bool IsSessionId(std::string_view text) {
  if (text.size() != kIdBytes * 2) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::shared_ptr<Session> SessionStore::Create() const {
  return std::make_shared<Session>(RandomHex(kIdBytes), numbers_.Next());
}

}  // namespace velmora
