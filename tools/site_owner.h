// SiteOwner: the member whose site a site-tool page works on, and the check that the logged-in caller
// may work on it. The page names the member with the request value "m_id" (form or query string);
// without it the session's own account ("UserID", which an administrator's page start may have
// switched to a member) is meant. The administrator may work on every site, an agent on its members'
// sites, a member on its own (accounts/account_access.h) and on those of its own language editions
// (the accounts named like it followed by "_Big5", "_Eng", "_Kor" or "_Jap"), so that it edits them
// from its own panel.
//
//   std::optional<SiteOwner> owner = TakeSiteOwner();   // refused: error page, nullopt
//   if (!owner) return;
//   std::string folder = page().server->MapPath("/home/" + owner->name);
//
// Failure: a caller who is not logged in, a non-numeric "m_id", an account the caller may not manage
// and a member name that is no plain folder name are all refused through ShowError.
// Thread-safety: works on CurrentPage() of the calling request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "accounts/account_access.h"

namespace velmora {

struct SiteOwner {
  int32_t id = 0;
  std::string name;  // the member's m_name: its folder "home/<name>"
};

std::optional<SiteOwner> TakeSiteOwner();

// True when the caller may work on the site of the account: MayActOn, or the account is one of the
// caller's own language editions.
bool MayWorkOnSite(Connection& connection, const Caller& caller, int32_t account_id);

// An id as the panel's forms send it: one to nine decimal digits, nothing else.
std::optional<int32_t> ParsePlainId(const std::string& text);

// The template folder name of the member's website row, trimmed; "" when it has none.
std::string SiteTemplet(Connection& connection, int32_t member_id);

}  // namespace velmora
