/*
 * Ties the text names that page scripts use to the C++ component types behind them. A page asks
 * for "velmora." plus a name, as in Server.CreateObject("velmora.ActAsMember"), and the row added
 * here under "ActAsMember" leads to the type ActAsMember. The table is passed in by the caller and
 * filled in one pass.
 */
#include "accounts/accounts_classes.h"

#include "accounts/account_creation.h"
#include "accounts/act_as_member.h"
#include "accounts/business_days.h"
#include "accounts/account_list.h"
#include "accounts/admin_bankadd.h"
#include "accounts/admin_manager.h"
#include "accounts/admin_system1.h"
#include "accounts/admin_userclose.h"
#include "accounts/admin_userco.h"
#include "accounts/admin_userinfo.h"
#include "accounts/admin_userinfo1.h"
#include "accounts/admin_userinfo3.h"
#include "accounts/admin_userinfo4.h"
#include "accounts/audit_view.h"
#include "accounts/chklogin.h"
#include "accounts/contact_details.h"
#include "accounts/dashboard.h"
#include "accounts/language_editions.h"
#include "accounts/login_guard.h"
#include "accounts/own_renewal.h"
#include "accounts/password_change.h"
#include "accounts/password_reset.h"
#include "accounts/site_domains.h"

namespace velmora {

// The table stays the caller's; this function only adds to it. A new component needs its header
// included above and a row here, or pages have no name to create it by.
void RegisterAccountsClasses(ClassTable& table) {
  // The string is what pages depend on, the template argument what C++ depends on: renaming a
  // class must leave its string alone unless the pages change too.
  table.Add<chklogin>("chklogin");
  table.Add<admin_userco>("admin_userco");
  table.Add<Admin_userclose>("Admin_userclose");
  table.Add<admin_userinfo1>("admin_userinfo1");
  table.Add<Admin_userinfo4>("Admin_userinfo4");
  table.Add<Admin_userinfo>("Admin_userinfo");
  table.Add<admin_userinfo3>("admin_userinfo3");
  table.Add<Admin_bankadd>("Admin_bankadd");
  table.Add<Admin_manager>("Admin_manager");
  table.Add<Admin_system1>("Admin_system1");
  table.Add<login_guard>("login_guard");
  table.Add<AccountCreation>("AccountCreation");
  table.Add<PasswordChange>("PasswordChange");
  table.Add<PasswordReset>("PasswordReset");
  table.Add<AccountList>("AccountList");
  table.Add<Dashboard>("Dashboard");
  table.Add<LanguageEditions>("LanguageEditions");
  table.Add<SiteDomains>("SiteDomains");
  table.Add<ContactDetails>("ContactDetails");
  table.Add<OwnRenewal>("OwnRenewal");
  table.Add<AuditView>("AuditView");
  table.Add<ActAsMember>("ActAsMember");
  table.Add<BusinessDays>("BusinessDays");
}

}  // namespace velmora
