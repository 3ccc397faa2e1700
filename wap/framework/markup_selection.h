// Markup selection of the mobile pages from the browser's Accept header.
//
//   AcceptsType("wml")   // true when HTTP_ACCEPT, lower-cased, contains "wml"
//   ChooseXhtml()        // false (WML 1.1) only for "wml" without "html"; else XHTML Mobile 1.0
//
// "html" also matches inside "xhtml", so a browser naming both media types gets XHTML.
// Reads CurrentPage().request; never throws.
#pragma once

#include <string_view>

namespace velmora::wap {

bool AcceptsType(std::string_view word);
bool ChooseXhtml();

}  // namespace velmora::wap
