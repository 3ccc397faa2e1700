// newslist: the items of a news-list class, one link per item to "shownews.asp".
//
// Request values: id (the class, a 32-bit number; absent counts as 0), classname (the page title
// when the class has no items).
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class newslist : public WapPageComponent {
 public:
  newslist() : WapPageComponent("newslist") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
