// Admin_Editor (velmora.Admin_Editor): created at the top of the online editor's save page, it refuses
// the save when the posted page text (form field "content") carries a server-side include directive
// "#include file" in any letter case: the browser goes to the error page and the page stops before it
// stores the text. Any other text, and a request without "content", goes on untouched.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class Admin_Editor : public PageComponent {
 public:
  Admin_Editor() : PageComponent("Admin_Editor") {}

 protected:
  void OnPageStarted() override;
};

extern const char* const kEditorIncludeMessage;

}  // namespace velmora
