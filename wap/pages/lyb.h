// lyb: the member's guestbook, newest message first, one per page, each with the member's reply,
// between the paging links and the links to the page where visitors write a message.
//
// Visitors write name, title and text themselves ("/wap/newly.asp"), so those three are escaped
// for the markup; the member's reply is stored as markup already (the panel's guestbook page,
// velmora.GuestbookModeration, escapes what the member types) and is written as stored. Messages the
// member hid, or holds until approved (wap_lyb.lystate not 0), are left out.
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class lyb : public WapPageComponent {
 public:
  lyb() : WapPageComponent("lyb") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
