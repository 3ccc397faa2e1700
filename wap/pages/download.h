// download: the member's downloadable pictures and ring tones, newest first, one per page, each
// linking to its detail page with the list page to come back to. The request's parentid travels
// through every link unchanged (escaped for the markup).
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class download : public WapPageComponent {
 public:
  download() : WapPageComponent("download") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
