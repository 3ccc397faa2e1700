// Small helpers for the text of HTTP header values.
#pragma once

#include <string_view>

namespace velmora {

// The value without the spaces and tabs HTTP allows around it.
inline std::string_view TrimHeaderSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace velmora
