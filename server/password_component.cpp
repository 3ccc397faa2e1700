#include "server/password_component.h"

#include <string>

#include "platform/password_hash.h"

namespace velmora {

namespace {

// An account without a stored password (NULL or empty) accepts no password at all.
PasswordCheck Check(Args& args) {
  std::string stored = Arg(args, 0).TextOrEmpty();
  if (stored.empty()) return PasswordCheck{};
  return VerifyPassword(stored, Arg(args, 1).TextOrEmpty());
}

}  // namespace

PasswordComponent::PasswordComponent() : ComponentBase("Password") {
  AddMethod("Verify", [](Args& args) { return Variant(Check(args).ok); });
  AddMethod("NeedsRehash", [](Args& args) {
    PasswordCheck check = Check(args);
    return Variant(check.ok && check.needs_rehash);
  });
  AddMethod("Hash", [](Args& args) { return Variant(HashPassword(Arg(args, 0).ToText())); });
}

void RegisterHostClasses(ClassTable* table) { table->Add<PasswordComponent>("Password"); }

}  // namespace velmora
