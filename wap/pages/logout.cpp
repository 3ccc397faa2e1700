/*
 * Overwrites both login values in the session with empty text, leaving the session itself in
 * place, then redirects to the mobile home.
 */
#include "wap/pages/logout.h"

#include "framework/page_context.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/pages/mobile_home_address.h"

namespace velmora::wap {

void logout::BuildPage() {
  PageContext& page = CurrentPage();
  page.session->Set("memberid", Variant(""));
  page.session->Set("membername", Variant(""));
  page.response->Redirect(MobileHomeAddress());
}

}  // namespace velmora::wap
