// Config text: edits of "key = value" configuration text (velmora.conf) that keep every other line,
// comments included, as it was.
//
//   SetConfigKey("listen = a\n# note\n", "web_root", "/srv/www")  == "listen = a\n# note\nweb_root = /srv/www\n"
//   SetConfigKey("web_root = www\n", "web_root", "/srv/www")      == "web_root = /srv/www\n"
//
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The key's line replaced by "key = value", or that line added at the end when there is none.
std::string SetConfigKey(std::string text, std::string_view key, const std::string& value);

}  // namespace velmora
