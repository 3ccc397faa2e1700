// downloaddetail: one downloadable file: a preview for pictures (names ending in "jpg" or "gif"),
// the download link, and the link back to the list page the visitor came from.
//
// Request values: id (the file, a 32-bit number; absent counts as 0, anything else that is not a
// number fails the page), parentid and page (carried back to the list, escaped for the markup).
#pragma once

#include "wap/framework/wap_page_component.h"

namespace velmora::wap {

class downloaddetail : public WapPageComponent {
 public:
  downloaddetail() : WapPageComponent("downloaddetail") {}

 protected:
  void BuildPage() override;
};

}  // namespace velmora::wap
