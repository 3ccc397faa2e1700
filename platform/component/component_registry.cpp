/*
 * Turns a ProgID into a component by splitting it, finding the library's class table and calling
 * the class's factory. Create and Knows take the mutex before calling Library, which searches the
 * tables already held and opens a shared object only on a miss. Loaded code stays mapped until the
 * destructor, so components from a loaded library must be destroyed before the registry.
 */
#include "platform/component/component_registry.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/error.h"

namespace velmora {
namespace {

[[noreturn]] void CannotCreate(std::string_view prog_id, std::string_view why) {
  throw Error(err::kCannotCreateObject,
              "Server.CreateObject failed: invalid class string '" + std::string(prog_id) + "' (" + std::string(why) + ")");
}

// Splits "library.class"; both parts must be non-empty.
bool SplitProgId(std::string_view prog_id, std::string_view& library, std::string_view& class_name) {
  // The first dot divides the parts: "a.b.c" gives library "a" and class "b.c", while ".x" and
  // "x." are refused.
  size_t dot = prog_id.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= prog_id.size()) return false;
  library = prog_id.substr(0, dot);
  class_name = prog_id.substr(dot + 1);
  return true;
}

// The name becomes part of a file name, so dots and slashes are refused to keep the path inside
// the library folder.
bool IsPlainName(std::string_view s) {
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  }
  return !s.empty();
}

}  // namespace

ComponentRegistry::ComponentRegistry(std::string library_dir) : library_dir_(std::move(library_dir)) {}

ComponentRegistry::~ComponentRegistry() {
  libraries_.clear();  // factories point into the libraries: drop them before unloading
  for (auto& [name, handle] : handles_) dlclose(handle);
}

void ComponentRegistry::AddLibrary(std::string_view name, RegisterClassesFn register_classes) {
  auto table = std::make_unique<ClassTable>();
  // Registration runs before the lock is taken, so mutex_ guards only the map update. A table
  // already held under this name is replaced.
  register_classes(table.get());
  std::lock_guard<std::mutex> lock(mutex_);
  libraries_[ToLowerAscii(name)] = std::move(table);
}

const ClassTable& ComponentRegistry::Library(std::string_view name) {
  std::string key = ToLowerAscii(name);
  auto it = libraries_.find(key);
  if (it != libraries_.end()) return *it->second;
  if (!IsPlainName(key)) throw Error(err::kCannotCreateObject, "no component library '" + std::string(name) + "'");
  std::filesystem::path file = std::filesystem::path(library_dir_) / ("lib" + key + ".so");
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw Error(err::kCannotCreateObject,
                "cannot load component library '" + file.string() + "': " + (why ? why : "unknown error"));
  }
  auto fn = reinterpret_cast<RegisterClassesFn>(dlsym(handle, kRegisterClassesSymbol));
  if (!fn) {
    dlclose(handle);
    throw Error(err::kCannotCreateObject, "'" + file.string() + "' is not a component library");
  }
  auto table = std::make_unique<ClassTable>();
  fn(table.get());
  // Stored only after registration returns: a failed dlopen or dlsym leaves no entry, and the next
  // request for the name tries again.
  handles_[key] = handle;
  return *(libraries_[key] = std::move(table));
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view prog_id) {
  std::string_view library, class_name;
  if (!SplitProgId(prog_id, library, class_name)) CannotCreate(prog_id, "expected library.class");
  std::lock_guard<std::mutex> lock(mutex_);
  const ClassTable* table;
  try {
    table = &Library(library);
  } catch (const Error& e) {
    CannotCreate(prog_id, e.description());
  }
  // The factory runs while mutex_ is held, and the mutex is not recursive, so a component's
  // constructor must not call back into this registry.
  std::unique_ptr<Component> component = table->Create(class_name);
  if (!component) CannotCreate(prog_id, "no such class");
  return component;
}

bool ComponentRegistry::Knows(std::string_view prog_id) {
  std::string_view library, class_name;
  if (!SplitProgId(prog_id, library, class_name)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    // Asking can load the library and keep it loaded, although no component is created.
    return Library(library).Has(class_name);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace velmora
