/*
 * Returns the query string's value when present, even if empty, else the form's.
 */
#include "framework/sent_value.h"

namespace velmora {

std::optional<std::string> SentValue(const Request& request, std::string_view name) {
  if (std::optional<std::string> value = request.QueryString().Item(name)) return value;
  return request.Form().Item(name);
}

}  // namespace velmora
