// PageComponent: base of every control-panel component class: OnStartPage runs StartPage and then,
// when the request goes on, the class's own start-up work (OnPageStarted); OnEndPage runs EndPage.
// Between the two, the page start decides once whether a state-changing request may go on
// (CheckStateChange); a refused request runs none of the class's work or methods, and a method that
// always changes state runs only on a POST that carried the session's token. An id of the request
// that is no 32-bit whole number (InvalidPanelId, panel_id.h), met in the page start, the start-up
// work or a method, refuses the request through the error page instead of failing it.
//
//   class Admin_manager : public PageComponent {
//    public:
//     Admin_manager() : PageComponent("Admin_manager") {}
//    protected:
//     void OnPageStarted() override { ... }
//   };
#pragma once

#include <string>

#include "framework/page_context.h"
#include "platform/component/component.h"

namespace velmora {

class PageComponent : public ComponentBase {
 public:
  void OnStartPage(ScriptingContext& context) override;
  void OnEndPage() override;
  Variant Invoke(std::string_view name, Args& args) override;

 protected:
  explicit PageComponent(std::string class_name) : ComponentBase(std::move(class_name)) {}
  // The class's own start-up work; runs only when StartPage reported that the request goes on.
  virtual void OnPageStarted() {}
  PageContext& page() { return CurrentPage(); }

 private:
  void RefuseInvalidId();

  bool refused_ = false;   // the page start refused the request: nothing more runs
  bool verified_ = false;  // a POST carrying the session's token
};

}  // namespace velmora
