// showcontent: the page of a single-content class: the content of the class's item, written as the
// member stored it.
//
// Request values: id (the class, a 32-bit number; absent counts as 0), classname (the page title
// when the class has no item).
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class showcontent : public WapPageComponent {
 public:
  showcontent() : WapPageComponent("showcontent") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
