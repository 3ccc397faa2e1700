/*
 * Turns a posted id list into numbers and builds the placeholders for binding such a list. One bad
 * item throws, so the caller gets no partial list; order and duplicates are kept.
 */
#include "accounts/id_list.h"

#include <charconv>

#include "framework/panel_id.h"

namespace velmora {

namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int32_t ParseId(std::string_view item) {
  std::string_view digits = item;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Testing the digits first separates the two errors: "3x" is a type mismatch, while "3000000000"
  // passes here and fails as an overflow below.
  bool all_digits = !digits.empty();
  for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
  if (!all_digits) {
    throw InvalidPanelId("Type mismatch: '" + std::string(item) + "' is not a member id.");
  }
  // std::from_chars reads a leading minus but not a plus.
  if (item.front() == '+') item.remove_prefix(1);
  int32_t id = 0;
  auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
  if (ec != std::errc() || end != item.data() + item.size()) {
    throw InvalidPanelId("Overflow: member id '" + std::string(item) + "'.");
  }
  return id;
}

}  // namespace

std::vector<int32_t> ParseIdList(const std::optional<std::string>& text) {
  std::vector<int32_t> ids;
  if (!text) return ids;
  std::string_view rest = *text;
  while (true) {
    size_t comma = rest.find(',');
    // Without a further comma, substr takes the whole rest, and the loop ends after this item.
    std::string_view item = TrimSpaces(rest.substr(0, comma));
    if (!item.empty()) ids.push_back(ParseId(item));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

std::string Placeholders(size_t count) {
  // Starts with one mark, so a count of 0 would also give "?".
  std::string out = "?";
  for (size_t i = 1; i < count; ++i) out += ", ?";
  return out;
}

}  // namespace velmora
