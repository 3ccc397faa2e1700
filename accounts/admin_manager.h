// Admin_manager (velmora.Admin_manager): the reminder box on the system administrator's home page,
// written in OnStartPage after the page start: how many members on a seven-day trial are not locked
// (T) and how many expired members are not locked (E), with links to the member lists and to the
// "close" sweep of Admin_userclose.
//
// A trial member: `m_expire` exactly seven days after `m_regdate`, balance 0 or less, not locked, and
// its term not ended by the database clock. Sessions whose "UserCode" is not 6 get no output.
// Failure: statement failures reach the page.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class Admin_manager : public PageComponent {
 public:
  Admin_manager() : PageComponent("Admin_manager") {}

 protected:
  void OnPageStarted() override;
};

}  // namespace velmora
