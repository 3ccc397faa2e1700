// Component: a page component created by ProgID, the unit that both component libraries export.
//
// The host creates it when a page asks for it, calls OnStartPage with the page's scripting context,
// lets the page script call its methods through Invoke, and calls OnEndPage when the page ends
// (components of one page end in reverse order of creation).
//
//   class chklogin : public PageComponent {   // framework/page_component.h
//    public:
//     chklogin() : PageComponent("chklogin") { AddMethod("chklogin", [this](Args& a) { ... }); }
//   };
//
// Thread-safety: one request's thread uses a component from start to end.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/component/dispatch.h"

namespace velmora {

class ScriptingContext;

class Component : public Dispatch {
 public:
  virtual void OnStartPage(ScriptingContext& context) = 0;
  virtual void OnEndPage() = 0;
};

// A component with a table of methods looked up without regard to case.
class ComponentBase : public Component {
 public:
  using Method = std::function<Variant(Args&)>;

  std::string_view TypeName() const override { return class_name_; }
  // Runs the named method; throws kUnknownMember naming the class and the method when absent.
  Variant Invoke(std::string_view name, Args& args) override;

 protected:
  explicit ComponentBase(std::string class_name) : class_name_(std::move(class_name)) {}
  void AddMethod(std::string_view name, Method method);

 private:
  std::string class_name_;
  std::map<std::string, Method> methods_;  // keyed by lower-case name
};

}  // namespace velmora
