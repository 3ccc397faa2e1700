#include "framework/page_context.h"

namespace velmora {

PageContext& CurrentPage() {
  thread_local PageContext context;
  return context;
}

}  // namespace velmora
