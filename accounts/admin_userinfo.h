// Admin_userinfo (velmora.Admin_userinfo): the refusals a page shows when the agent price it checked
// lies outside its bounds (the bounds are the page's own):
//
//   var info = Server.CreateObject("velmora.Admin_userinfo");
//   if (price < lowest) info.priceyz(lowest);       // ShowError: too low, must be higher than lowest
//   if (price > highest) info.priceyz1(highest);    // ShowError: too high, must be lower than highest
//
// The bound is written as its text (a Null bound as nothing). Never throws for a Null or number.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class Admin_userinfo : public PageComponent {
 public:
  Admin_userinfo();
};

}  // namespace velmora
