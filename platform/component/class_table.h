// ClassTable: the classes one component library offers, by class name (any letter case).
//
// Each component library fills one table in its exported registration function:
//   extern "C" void VelmoraRegisterClasses(velmora::ClassTable* table);
// The host loads the library by name (velmora -> libvelmora.so) and calls that function once.
//
// Thread-safety: filled once, then read-only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component/component.h"

namespace velmora {

inline constexpr const char* kRegisterClassesSymbol = "VelmoraRegisterClasses";

class ClassTable {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  void Add(std::string_view class_name, Factory factory);
  template <typename T>
  void Add(std::string_view class_name) {
    Add(class_name, [] { return std::make_unique<T>(); });
  }

  // A new instance, or nullptr when the class is unknown.
  std::unique_ptr<Component> Create(std::string_view class_name) const;
  bool Has(std::string_view class_name) const;
  std::vector<std::string> Names() const;  // as registered

 private:
  std::map<std::string, std::pair<std::string, Factory>> classes_;  // lower-case -> (name, factory)
};

using RegisterClassesFn = void (*)(ClassTable*);

}  // namespace velmora
