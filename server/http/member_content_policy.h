// Member content policy: the extra response headers for answers that carry what members wrote:
// files and pages under a member's folder ("home/<name>/...", "waphome/<name>/...", any letter
// case), the mytv playlist among them.
//
// Those answers get a sandboxing Content-Security-Policy without allow-same-origin: the member's
// own scripts still run, but in an opaque origin of their own, so they can neither read the
// control panel's pages nor send requests that carry the panel's session cookie (SameSite, see
// http_server.cpp) as the panel's own.
//
//   MemberContentHeaders("/Home/anna/index.htm")   // {{"Content-Security-Policy", "sandbox ..."}}
//   MemberContentHeaders("/Admin_bankadd.asp")     // {}
//   AddMemberContentHeaders(web_path, res);        // adds them to an answer
//
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http/http_answer.h"

namespace velmora {

inline constexpr const char* kMemberContentSecurityPolicy =
    "sandbox allow-scripts allow-forms allow-popups allow-modals allow-downloads";

// `web_path`: the path of the answered file under the web root, with a leading "/".
std::vector<std::pair<std::string, std::string>> MemberContentHeaders(std::string_view web_path);

void AddMemberContentHeaders(std::string_view web_path, HttpAnswer& answer);

}  // namespace velmora
