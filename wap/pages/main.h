// main: the mobile home page ("/wap/index.asp"): the member's logo, one level of the class tree
// with a link per class, the link back to the upper level, and the visit counter, which every
// request of the page increments.
//
// Request values: userid (the member), username (logo folder), parentid (the level; absent or
// empty: the top level 0; otherwise a 32-bit whole number, else the page fails before anything is
// counted). A userid that is not a 32-bit whole number fails the page start.
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class main : public WapPageComponent {
 public:
  main() : WapPageComponent("main") {}

 protected:
  void BuildPage() override;
  void ReadAhead(Connection& connection) override;
};

}  // namespace velmora::wap
