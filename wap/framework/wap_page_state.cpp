/*
 * Gives each thread its own mobile page state, created on first use.
 */
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {

WapPageState& CurrentWapPage() {
  thread_local WapPageState state;
  return state;
}

}  // namespace velmora::wap
