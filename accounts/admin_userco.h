// admin_userco (velmora.admin_userco): locks and unlocks the members an operator ticked in the member
// list. All work runs in OnStartPage after the page start; nothing is written to the response.
//
// When the form's `txtaction` is "lock": the members listed in `isNotUse` that are active get their
// site closed ("Home/close.asp" over "Home/<name>/conn.asp") and `m_lock` 1; then the members listed
// in `txtUnlock` that are locked get their site opened ("Home/open.asp") and `m_lock` 0. An id in
// both lists ends active. A member's language editions are locked and unlocked with it, the lock's
// start is kept in `m_lockdate`, and each change writes its audit row (member_lock.h). Lists are ids separated by commas (see id_list.h).
// The optional form field `reason` is kept with the locks (`m_lock_reason`) and shown on the closed
// sites; without it nothing else changes.
//
// Failure: both lists are checked before any step, so a list with an item that is not a whole number
// raises velmora::Error kTypeMismatch to the page and nothing changes. A failing copy or statement
// reaches the page; steps done before it stay done. No access level is checked here: the page that
// posts to it decides who may use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/page_component.h"

namespace velmora {

class admin_userco : public PageComponent {
 public:
  admin_userco() : PageComponent("admin_userco") {}

 protected:
  void OnPageStarted() override;

 private:
  // Moves the listed members whose m_lock is `from` to `to`, replacing each one's site include.
  void Switch(const std::vector<int32_t>& ids, int from, int to);

  std::string reason_;
};

}  // namespace velmora
