// Admin_userinfo (velmora.Admin_userinfo): the refusals a page shows when the agent price it checked
// lies outside its bounds (the bounds are the page's own):
//
//   var info = Server.CreateObject("velmora.Admin_userinfo");
//   if (price < lowest) info.priceyz(lowest);       // ShowError: too low, must be higher than lowest
//   if (price > highest) info.priceyz1(highest);    // ShowError: too high, must be lower than highest
//
// The bound is written as its text (a Null bound as nothing). Never throws for a Null or number.
//
//   info.SavePrice(id, typed);   // the price as typed ("99.5"), stored exactly, with its audit row
//
// SavePrice takes the price as text, so that it reaches the MONEY column exactly on either database
// (a script's number would be a binary fraction, and the embedded database keeps the column in
// ten-thousandths); a text that is no amount of at most four decimals ends the page with the
// refusal. It does not check the bounds or the caller's right to the member: the page does.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class Admin_userinfo : public PageComponent {
 public:
  Admin_userinfo();

 private:
  void SavePrice(const Variant& id, const Variant& typed);
};

}  // namespace velmora
