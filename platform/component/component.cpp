/*
 * Calls methods through a map: AddMethod stores each handler under its lower-cased name, and
 * Invoke folds the requested name the same way.
 */
#include "platform/component/component.h"

#include "platform/error.h"

namespace velmora {

Variant ComponentBase::Invoke(std::string_view name, Args& args) {
  auto it = methods_.find(ToLowerAscii(name));
  if (it == methods_.end()) ThrowUnknown(name);
  return it->second(args);
}

void ComponentBase::AddMethod(std::string_view name, Method method) {
  methods_[ToLowerAscii(name)] = std::move(method);
}

}  // namespace velmora
