/*
 * Walks the text line by line, rewrites the first line that assigns the key, and appends a new
 * line when none does.
 */
#include "platform/config_text.h"

namespace velmora {

std::string SetConfigKey(std::string text, std::string_view key, const std::string& value) {
  std::string line = std::string(key) + " = " + value;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view current(text.data() + at, end - at);
    size_t first = current.find_first_not_of(" \t");
    if (first != std::string_view::npos && current.substr(first).starts_with(key)) {
      std::string_view rest = current.substr(first + key.size());
      // Only blanks may stand between key and '=', so key "web" passes over "web_root = x", where
      // '_' follows.
      size_t eq = rest.find_first_not_of(" \t");
      if (eq != std::string_view::npos && rest[eq] == '=') {
        text.replace(at, end - at, line);
        return text;
      }
    }
    at = end + 1;
  }
  // Ends an unfinished last line so the new one does not join it.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text + line + "\n";
}

}  // namespace velmora
