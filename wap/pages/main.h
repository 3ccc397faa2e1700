// main: the mobile home page ("/wap/index.asp"): the member's logo, one level of the class tree
// with a link per class, the link back to the upper level, and the visit counter, which every
// request of the page increments.
//
// Request values: userid (the member), username (logo folder), parentid (the level; absent or
// empty: the top level 0; otherwise a 16-bit number, else the page fails).
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class main : public WapPageComponent {
 public:
  main() : WapPageComponent("main") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
