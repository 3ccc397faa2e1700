#include "wap/pages/wap_pages_classes.h"

namespace velmora::wap {

void RegisterWapPagesClasses(ClassTable& /*table*/) {}

}  // namespace velmora::wap
