#include "framework/page_component.h"

#include "framework/page_lifecycle.h"

namespace velmora {

void PageComponent::OnStartPage(ScriptingContext& context) {
  if (StartPage(context)) OnPageStarted();
}

void PageComponent::OnEndPage() { EndPage(); }

}  // namespace velmora
