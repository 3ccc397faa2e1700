// SentValue: a value that the request itself sends to a control-panel component: the query string's
// field, else the posted form's. Cookies and server variables are never looked at: a cookie is
// carried by every request of the browser, also one the panel did not make, and any page of the
// host (a member's page among them) can have set it, so it must never choose the account or the
// member a panel component works on.
//
//   SentValue(*page.request, "userid")   // nullopt when neither the query nor the form has it
//
// Thread-safety: reads only the request passed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/request.h"

namespace velmora {

std::optional<std::string> SentValue(const Request& request, std::string_view name);

}  // namespace velmora
