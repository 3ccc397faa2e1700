// productlist: the member's products, newest first, one per page with first/previous/next/last
// links above and below (paging.h). Names, pictures and descriptions are the member's own and are
// written as stored.
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class productlist : public WapPageComponent {
 public:
  productlist() : WapPageComponent("productlist") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
