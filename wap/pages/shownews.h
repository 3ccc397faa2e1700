// shownews: one news item, reached from the news list: its date (when it has one) and its content
// as the member stored it, under the name of its class.
//
// Request values: id (the item, a 32-bit number; absent counts as 0).
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class shownews : public WapPageComponent {
 public:
  shownews() : WapPageComponent("shownews") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
