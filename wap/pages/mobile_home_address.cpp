/*
 * Builds the redirect address after login and logout, encoding the two query values taken from the
 * request so that neither can add parameters of its own.
 */
#include "wap/pages/mobile_home_address.h"

#include "framework/page_context.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_lifecycle.h"

namespace velmora::wap {

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up: byte 0xE5 becomes "%E5".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string MobileHomeAddress() {
  const RequestFields& query = CurrentPage().request->QueryString();
  // Uses a plain "&", not "&amp;", because the address goes into a redirect and not into markup.
  return SiteAddress() + "/wap/index.asp?userid=" + std::to_string(RequestMemberId()) +
         "&username=" + PercentEncode(query.Item("username").value_or("")) +
         "&siteid=" + PercentEncode(query.Item("siteid").value_or(""));
}

}  // namespace velmora::wap
