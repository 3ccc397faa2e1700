/*
 * Chooses between WML and XHTML by searching the Accept header for a word, ignoring ASCII case.
 */
#include "wap/framework/markup_selection.h"

#include <string>

#include "framework/page_context.h"
#include "platform/component/dispatch.h"

namespace velmora::wap {

bool AcceptsType(std::string_view word) {
  const std::string accept = ToLowerAscii(CurrentPage().request->ServerVariable("HTTP_ACCEPT"));
  return accept.find(ToLowerAscii(word)) != std::string::npos;
}

// A header with neither word, or an empty one, gives XHTML.
bool ChooseXhtml() { return !(AcceptsType("wml") && !AcceptsType("html")); }

}  // namespace velmora::wap
