/*
 * Ties a page class's two hooks to the shared lifecycle: ReadAhead runs inside the page start,
 * BuildPage after it returns true.
 */
#include "wap/framework/wap_page_component.h"

#include "wap/framework/wap_page_lifecycle.h"

namespace velmora::wap {

void WapPageComponent::OnStartPage(ScriptingContext& context) {
  try {
    if (WapStartPage(context, [this](Connection& connection) { ReadAhead(connection); })) BuildPage();
  } catch (...) {
    DiscardWapPage();
    throw;
  }
}

void WapPageComponent::OnEndPage() { WapEndPage(); }

}  // namespace velmora::wap
