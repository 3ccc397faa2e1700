// The answer of every path of a locked member's site (its folder, its language editions' folders,
// its bound domains, its mobile site's folder), made by the front before any page or file is looked
// at: 503 with Retry-After, the installation's closed-site notice, the reason given at locking and
// the installation's contact (velmora.conf "contact").
//
//   if (auto reason = locked.ReasonForPath(path)) return ClosedSiteAnswer(*reason, installation.contact);
//
// The page is HTML in character references only (any code page shows it); the reason and the
// contact are written as text (never markup), and a line is left out when its value is empty.
// Thread-safety: stateless.
#pragma once

#include <string_view>

#include "server/http/http_answer.h"

namespace velmora {

// How long a visitor is asked to wait before trying a closed site again.
inline constexpr int kClosedSiteRetrySeconds = 3600;

HttpAnswer ClosedSiteAnswer(std::string_view reason, std::string_view contact);

}  // namespace velmora
