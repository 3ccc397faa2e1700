/*
 * Tests a page's cookies from the broadest rule to the narrowest, the folder, the number and then
 * the size of each value, and returns the reason for the first rule broken.
 */
#include "server/http/set_cookie_rules.h"

#include "server/webroot/page_policy.h"

namespace velmora {

std::string SetCookieRefusal(std::string_view web_path, const std::vector<std::string>& values) {
  if (values.empty()) return "";
  if (PagePolicy::ForPage(web_path, {}).restricted()) {
    return "a page of a member's folder may not set cookies (" + std::to_string(values.size()) + " refused)";
  }
  if (values.size() > kMaxSetCookies) {
    return std::to_string(values.size()) + " cookies, more than " + std::to_string(kMaxSetCookies);
  }
  for (const std::string& value : values) {
    // The limit itself still passes: 4096 bytes go out, 4097 are refused.
    if (value.size() > kMaxSetCookieBytes) {
      return "a cookie of " + std::to_string(value.size()) + " bytes, more than " + std::to_string(kMaxSetCookieBytes);
    }
  }
  return "";
}

}  // namespace velmora
