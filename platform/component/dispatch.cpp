/*
 * Holds the shared parts of late-bound calls: property access that a subclass does not override
 * ends in ThrowUnknown, and the name helpers give lookups one common folding.
 */
#include "platform/component/dispatch.h"

#include "platform/error.h"

namespace velmora {

Variant Dispatch::GetProperty(std::string_view name) { ThrowUnknown(name); }

void Dispatch::SetProperty(std::string_view name, const Variant&) { ThrowUnknown(name); }

void Dispatch::ThrowUnknown(std::string_view name) const {
  throw Error(err::kUnknownMember,
              "Object doesn't support this property or method: '" + std::string(TypeName()) + "." +
                  std::string(name) + "'");
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds A to Z only, whatever the locale, so the bytes of a multi-byte UTF-8 character must
    // match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The index counts from zero: with one argument passed, Arg(args, 0) returns it and Arg(args, 1)
// throws.
Variant& Arg(Args& args, size_t i) {
  if (i >= args.size()) {
    throw Error(err::kWrongArgumentCount, "Wrong number of arguments or invalid property assignment");
  }
  return args[i];
}

}  // namespace velmora
