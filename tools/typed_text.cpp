/*
 * Trims blanks from both ends of typed text and keeps those inside.
 */
#include "tools/typed_text.h"

namespace velmora {

std::string TrimTypedText(std::string_view text) {
  constexpr std::string_view kSpaces = " \t\r\n";
  const size_t first = text.find_first_not_of(kSpaces);
  // Blank text must return here: substr would throw on npos.
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(kSpaces) - first + 1));
}

}  // namespace velmora
