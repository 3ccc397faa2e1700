#include "server/pages/password_component.h"

#include <string>

#include "platform/password_hash.h"

namespace velmora {

namespace {

// An account without a stored password (NULL or empty), or a name with no account (the login page
// passes ""), accepts no password at all; the check still costs what a real one costs, so that the
// answer's time does not tell which names exist.
PasswordCheck Check(Args& args) {
  std::string stored = Arg(args, 0).TextOrEmpty();
  if (stored.empty()) {
    static const std::string unmatchable = HashPassword("velmora: no account has this password");
    VerifyPassword(unmatchable, Arg(args, 1).TextOrEmpty());
    return PasswordCheck{};
  }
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
