// Admin_system1 (velmora.Admin_system1): after the settings page has saved the system settings, sends
// the browser back to the same page with the success message in its query string (not URL-encoded),
// in OnStartPage after the page start.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class Admin_system1 : public PageComponent {
 public:
  Admin_system1() : PageComponent("Admin_system1") {}

 protected:
  void OnPageStarted() override;
};

}  // namespace velmora
