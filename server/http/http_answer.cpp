/*
 * Edits an answer's header list, keeping the order of the headers it leaves alone.
 */
#include "server/http/http_answer.h"

#include <strings.h>

#include <algorithm>

namespace velmora {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  // The sizes must match first: a string_view need not end in a null, and "Content" (7) would
  // otherwise match the start of "Content-Type" (12).
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

void HttpAnswer::Set(std::string_view name, std::string value) {
  Remove(name);
  headers.emplace_back(std::string(name), std::move(value));
}

void HttpAnswer::Add(std::string_view name, std::string value) { headers.emplace_back(std::string(name), std::move(value)); }

void HttpAnswer::Remove(std::string_view name) {
  std::erase_if(headers, [name](const auto& header) { return SameName(header.first, name); });
}

const std::string* HttpAnswer::Find(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace velmora
