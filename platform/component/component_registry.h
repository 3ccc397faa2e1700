// ComponentRegistry: creates components by ProgID "library.class".
//
// The library part selects a component library: one added in-process with AddLibrary (tests, or a
// host that links the libraries), or else the shared library "lib" + name + ".so" in the library
// folder, loaded on first use and kept loaded. Library and class names match without regard to case.
//
//   ComponentRegistry registry("/opt/velmora/lib");
//   std::unique_ptr<Component> c = registry.Create("velmora.chklogin");
//
// Failure: an unknown library or class, or a library that cannot be loaded, throws velmora::Error
// kCannotCreateObject naming the ProgID. Thread-safety: safe to use from several threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/component/class_table.h"

namespace velmora {

class ComponentRegistry {
 public:
  explicit ComponentRegistry(std::string library_dir = "");
  ~ComponentRegistry();
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  // Registers a library whose classes are linked into this program.
  void AddLibrary(std::string_view name, RegisterClassesFn register_classes);

  std::unique_ptr<Component> Create(std::string_view prog_id);
  // True when prog_id names a class of a known or loadable library.
  bool Knows(std::string_view prog_id);

 private:
  const ClassTable& Library(std::string_view name);  // REQUIRES: mutex_ held

  std::string library_dir_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<ClassTable>> libraries_;  // lower-case name
  std::map<std::string, void*> handles_;
};

}  // namespace velmora
