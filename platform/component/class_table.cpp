/*
 * Keeps each class under its lower-cased name together with the registered spelling and the
 * factory, so Create and Has ignore letter case while Names returns the original spelling in key
 * order.
 */
#include "platform/component/class_table.h"

namespace velmora {

void ClassTable::Add(std::string_view class_name, Factory factory) {
  // Adding a name again in any letter case replaces both spelling and factory.
  classes_[ToLowerAscii(class_name)] = {std::string(class_name), std::move(factory)};
}

std::unique_ptr<Component> ClassTable::Create(std::string_view class_name) const {
  auto it = classes_.find(ToLowerAscii(class_name));
  return it == classes_.end() ? nullptr : it->second.second();
}

bool ClassTable::Has(std::string_view class_name) const { return classes_.count(ToLowerAscii(class_name)) > 0; }

std::vector<std::string> ClassTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [key, entry] : classes_) names.push_back(entry.first);
  return names;
}

}  // namespace velmora
