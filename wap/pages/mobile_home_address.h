// The address of the member's mobile home page that the visitor login and logout send the visitor
// back to: the site address, "/wap/index.asp" and the member's userid, username and siteid of the
// request's query string (percent-encoded UTF-8), which that page needs.
//
//   page.response->Redirect(MobileHomeAddress());
//   // "http://wap.example.com/wap/index.asp?userid=3&username=anna&siteid=5"
//
// Reads CurrentPage().request; the userid is the request's member id (RequestMemberId), so a userid
// that is not a whole number throws as there. Thread-safety: per request.
#pragma once

#include <string>
#include <string_view>

namespace velmora::wap {

std::string MobileHomeAddress();

// Percent-encodes every byte but letters, digits and "-._~".
std::string PercentEncode(std::string_view text);

}  // namespace velmora::wap
