// datasize (velmora.datasize): the control panel's space check. showtotalused stops a member whose
// folder "home/" + the session's "UserName" uses more than the member's allowance, by sending the
// browser to the error page; otherwise it does nothing and returns no figures.
//
// The by-reference array the page passes (a script array):
//   index 0  allowance in megabytes (1 MB = 1024 x 1024 bytes): a number or numeric text above 0,
//            exact to four decimals
//   index 1  override flag: true turns the check off; a missing element, Empty or Null count as false
// Further elements are ignored and nothing is written back.
//
// The used size is measured on disk (symbolic links neither followed nor counted; a missing folder
// uses nothing). The used percentage 100 x used / allowance is rounded to two decimals, halves to the
// even neighbour, and the member is stopped when it exceeds 100.00.
//
//   var a = new Array(50, false); obj.showtotalused(a);
//
// Failure: an argument that is not an array, an allowance that is missing, not numeric or not above
// 0, and a session user name that is not one folder name (empty, "..", with a separator) are errors
// that reach the page; so is a folder that cannot be read.
#pragma once

#include <cstdint>

#include "framework/page_component.h"
#include "platform/money.h"

namespace velmora {

// The used percentage in hundredths (10000 is 100.00 %), rounded half to even.
// REQUIRES: allowance_megabytes > 0.
int64_t UsedHundredthsOfPercent(uint64_t used_bytes, Money allowance_megabytes);

class datasize : public PageComponent {
 public:
  datasize();

  void showtotalused(const Variant& limits);
};

extern const char* const kSpaceExceededMessage;

}  // namespace velmora
