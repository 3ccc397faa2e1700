/*
 * Converts an id and rethrows a failed conversion as InvalidPanelId, which callers can catch apart
 * from other errors, keeping its description.
 */
#include "framework/panel_id.h"

namespace velmora {

const char* const kInvalidIdMessage =
    "<strong><font color=red>对不起，编号有误！</font></strong><br>编号须为 -2147483648 到 2147483647 之间的整数。";

int32_t PanelId(const Variant& value) {
  try {
    return value.ToLong();
  } catch (const Error& e) {
    throw InvalidPanelId("an id that is no 32-bit whole number: " + e.description());
  }
}

}  // namespace velmora
