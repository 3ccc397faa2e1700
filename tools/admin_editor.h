// Admin_Editor (velmora.Admin_Editor): created at the top of the online editor's save page, it refuses
// the save when the posted page text (form field "content") carries server-side script: the browser
// goes to the error page and the page stops before it stores the text. Any other text (ordinary
// HTML, client-side <script>), and a request without "content", goes on untouched.
//
//   HoldsServerScript("<p>hi</p><script>alert(1)</script>")   // false
//   HoldsServerScript("<!-- # INCLUDE virtual=\"/conn.asp\" -->")   // true
//
// Thread-safety: one request's thread (HoldsServerScript is a pure function).
#pragma once

#include <string_view>

#include "framework/page_component.h"

namespace velmora {

class Admin_Editor : public PageComponent {
 public:
  Admin_Editor() : PageComponent("Admin_Editor") {}

 protected:
  void OnPageStarted() override;
};

extern const char* const kEditorIncludeMessage;

// True when a page holding `text` could run server script, in any letter case and spacing:
//   - "<%" (a script block or directive);
//   - "%>" other than right after a digit (a percentage closing a tag, as in <td width=100%>, is
//     ordinary HTML and cannot start script on its own);
//   - "#include" with any white space between "#" and "include", whatever follows (file, virtual);
//   - a <script> tag whose attributes say runat=server, with or without quotes and spaces.
bool HoldsServerScript(std::string_view text);

}  // namespace velmora
