// OwnRenewal (velmora.OwnRenewal): a member renews its own term by one year from its balance, from
// its home page, locked or not (member_renewal.h: the term page's charge; a locked member whose new
// end lies ahead is unlocked).
//
//   var renewal = Server.CreateObject("velmora.OwnRenewal");
//   var problem = renewal.Renew();   // "" when renewed
//   var cost = renewal.Cost;         // the price of a year (Currency)
//
// Only the logged-in account renews itself; a member without a session goes to the error page.
// Renew runs only on a POST carrying the session's request token.
// Failure: statement and file errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kOwnRenewalBalanceMessage[] =
    "您的余额不足以续期一年，请先充值。";

class OwnRenewal : public PageComponent {
 public:
  OwnRenewal();
  Variant GetProperty(std::string_view name) override;

 private:
  std::string Renew();
};

}  // namespace velmora
