/*
 * Answers the page start with one redirect to a fixed location.
 */
#include "accounts/admin_system1.h"

#include "accounts/account_messages.h"

namespace velmora {

void Admin_system1::OnPageStarted() { page().response->Redirect(kSettingsSavedLocation); }

}  // namespace velmora
