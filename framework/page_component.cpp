#include "framework/page_component.h"

#include "framework/page_lifecycle.h"
#include "framework/request_guards.h"
#include "framework/state_change_guard.h"

namespace velmora {

void PageComponent::OnStartPage(ScriptingContext& context) {
  refused_ = false;
  verified_ = false;
  if (!StartPage(context)) return;
  StateChangeCheck check = CheckStateChange(TypeName());
  verified_ = check.verified;
  refused_ = !check.goes_on;
  if (!refused_) OnPageStarted();
}

void PageComponent::OnEndPage() { EndPage(); }

Variant PageComponent::Invoke(std::string_view name, Args& args) {
  if (refused_) return Variant();
  if (!verified_ && IsStateChangingMethod(TypeName(), name)) {
    ShowError(kStateChangeRefusedMessage);
    refused_ = true;
    return Variant();
  }
  return ComponentBase::Invoke(name, args);
}

}  // namespace velmora
