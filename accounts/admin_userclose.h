// Admin_userclose (velmora.Admin_userclose): the administrator's sweep over expired members, chosen by
// the query-string field `cz`. All work runs in OnStartPage after the page start, the referer check
// and CheckUserLevel(6).
//
//   "close"   lock every expired active member: its site include replaced by "Home/close.asp", then
//             `m_lock` 1, with the form's optional `reason` kept for the closed sites; shows
//             kExpiredLockedMessage.
//   "kill"    delete every expired locked member, and its language editions (name + "_Big5", "_Eng",
//             "_Kor", "_Jap") whatever their own state: the site folders, then the `member`, `website`
//             and `menu` rows; shows kExpiredDeletedMessage.
//   "killbf"  the same for locked members more than 30 day boundaries past their expiry.
//   other     nothing.
// A sweep that ran sends the browser to its own page, "Admin_userclose.asp?done=" + cz, and leaves its
// report in the session for that page: kSweepMessageKey the message above, kSweptMembersKey the
// members it locked or deleted, one a line ("" when none): the member's name, then the names of its
// language editions that were locked or deleted with it, each after a tab.
// "Expired" is `m_expire` before the database clock's now. Locks go through member_lock.h (editions
// with their member, the lock's start kept, audit rows); a member is deleted only after its folders
// and rows are written to its archive (member_archive.h), from which --restore-member puts it back.
//
// Failure: every step is passed over when it fails (a folder held open, a copy or a statement that
// fails) and the sweep goes on, so a member's rows can be gone while its folder remains; the message
// tells the operator to try again later. Names that would leave "Home/" are passed over by the folder
// steps (see member_sites.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kSweepMessageKey[] = "SweepMessage";
inline constexpr char kSweptMembersKey[] = "SweptMembers";

class Admin_userclose : public PageComponent {
 public:
  Admin_userclose() : PageComponent("Admin_userclose") {}

 protected:
  void OnPageStarted() override;

 private:
  std::vector<std::string> LockExpired();
  std::vector<std::string> DeleteMembers(std::string_view select_names);
  void Report(std::string_view cz, std::string_view message, const std::vector<std::string>& names);
};

}  // namespace velmora
