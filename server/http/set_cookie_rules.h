// Set-Cookie rules: which cookies a page's answer may carry.
//
// Answers of members' folders ("home/<name>/...", "waphome/<name>/...", any letter case) carry no
// cookie at all: a cookie is sent back with every request to the host, the control panel's among
// them, so a member's page could otherwise plant values for the panel, log its visitor out or make
// every later request too large to be answered. Any other answer carries at most kMaxSetCookies
// cookies of at most kMaxSetCookieBytes each (the whole header value), which a browser keeps whole.
// The server's own session cookie is not counted.
//
//   std::string why = SetCookieRefusal("/Home/anna/x.asp", {"userid=2"});   // non-empty: refused
//   if (!why.empty()) -> the page fails, the reason goes to the log
//
// Thread-safety: stateless.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr size_t kMaxSetCookies = 20;
inline constexpr size_t kMaxSetCookieBytes = 4096;

// `web_path`: the answered page's path under the web root, with a leading "/"; `values`: the values
// of the Set-Cookie headers the page gave. Returns "" when they may go out, else the reason why not.
std::string SetCookieRefusal(std::string_view web_path, const std::vector<std::string>& values);

}  // namespace velmora
