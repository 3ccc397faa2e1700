// Dashboard (velmora.Dashboard): the figures of the control panel's home page, for the logged-in
// account's level. The administrator sees the whole installation; an agent its own members and its
// own balance; a member only itself.
//
//   var board = Server.CreateObject("velmora.Dashboard");
//   board.Members, board.Agents, board.Sites, board.EndingSoon   // counts (Agents: administrator)
//   board.Balance                                                 // see below, exact Currency
//   var rs = board.Ending();     // the members whose term ends within 30 days, soonest first
//   var rs = board.Bookings();   // the latest 10 bookings the account may see, newest first
//
// Balance is the sum of all balances for the administrator and the account's own balance for
// everyone else. "Within 30 days" counts by the database clock, from now on; terms already ended
// are not in it. An agent's bookings are those booked to or by itself or to its members; a
// member's those booked to itself. A session without a logged-in account is refused through the
// error page. Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "accounts/account_access.h"
#include "framework/page_component.h"

namespace velmora {

inline constexpr int kEndingSoonDays = 30;
inline constexpr int kDashboardBookings = 10;

class Dashboard : public PageComponent {
 public:
  Dashboard();
  Variant GetProperty(std::string_view name) override;

 protected:
  void OnPageStarted() override;

 private:
  // The condition on member rows the caller may see, with its parameters.
  std::string MemberScope(std::vector<Variant>* params) const;
  int32_t CountMembers(const std::string& extra);
  Variant Ending();
  Variant Bookings();

  Caller caller_;
};

}  // namespace velmora
