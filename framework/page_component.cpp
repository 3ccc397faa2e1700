#include "framework/page_component.h"

#include "framework/page_lifecycle.h"
#include "framework/panel_id.h"
#include "framework/request_guards.h"
#include "framework/state_change_guard.h"

namespace velmora {

void PageComponent::OnStartPage(ScriptingContext& context) {
  refused_ = false;
  verified_ = false;
  try {
    if (!StartPage(context)) return;
    StateChangeCheck check = CheckStateChange(TypeName());
    verified_ = check.verified;
    refused_ = !check.goes_on;
    if (!refused_) OnPageStarted();
  } catch (const InvalidPanelId&) {
    RefuseInvalidId();
  }
}

void PageComponent::OnEndPage() { EndPage(); }

Variant PageComponent::Invoke(std::string_view name, Args& args) {
  if (refused_) return Variant();
  if (!verified_ && IsStateChangingMethod(TypeName(), name)) {
    ShowError(kStateChangeRefusedMessage);
    refused_ = true;
    return Variant();
  }
  try {
    return ComponentBase::Invoke(name, args);
  } catch (const InvalidPanelId&) {
    RefuseInvalidId();
    return Variant();
  }
}

// An id that is no number of the 32-bit range is the request's fault, not the page's: the request
// is refused with a message and nothing more of the component runs.
void PageComponent::RefuseInvalidId() {
  refused_ = true;
  if (page().response != nullptr && !page().response->ended()) ShowError(kInvalidIdMessage);
}

}  // namespace velmora
