// Dispatch: an object called late-bound by name, the way page scripts call components and the
// platform objects (recordsets, file system, streams) they create.
//
// Names match without regard to letter case. Arguments are passed by reference: a method may assign
// to them and the caller sees the change. An unknown name throws velmora::Error kUnknownMember naming
// the type and the member.
//
// Thread-safety: an object is used by one request's thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace velmora {

using Args = std::vector<Variant>;

class Dispatch {
 public:
  virtual ~Dispatch() = default;

  // The class name used in error messages, e.g. "chklogin" or "Recordset".
  virtual std::string_view TypeName() const = 0;

  // Calls a method. Throws kUnknownMember when the object has no such method.
  virtual Variant Invoke(std::string_view name, Args& args) = 0;

  // Reads and writes a property. The defaults throw kUnknownMember.
  virtual Variant GetProperty(std::string_view name);
  virtual void SetProperty(std::string_view name, const Variant& value);
  // False for an object whose GetProperty always throws kUnknownMember (every name is a method), so
  // that a caller resolving a name need not try it first.
  virtual bool HasProperties() const { return true; }

 protected:
  [[noreturn]] void ThrowUnknown(std::string_view name) const;
};

// Case-insensitive ASCII comparison used for every name lookup of the host.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

// Argument i of a late-bound call; throws kWrongArgumentCount when the caller passed fewer.
Variant& Arg(Args& args, size_t i);

}  // namespace velmora
