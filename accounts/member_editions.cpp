/*
 * Decides by name which accounts belong to a member as its editions. EditionsOf first rules out
 * accounts that have none, then builds the four candidate names and returns those that have a row,
 * in id order.
 */
#include "accounts/member_editions.h"

#include "accounts/member_sites.h"
#include "platform/variant.h"

namespace velmora {

namespace {

bool EndsWithIgnoreCase(std::string_view text, std::string_view end) {
  // With `<=`, a name that is nothing but a suffix, such as "_Eng", does not count as an edition;
  // something must stand before the suffix.
  if (text.size() <= end.size()) return false;
  std::string_view tail = text.substr(text.size() - end.size());
  for (size_t i = 0; i < end.size(); ++i) {
    char a = tail[i], b = end[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool IsEditionName(std::string_view name) {
  for (std::string_view suffix : kEditionSuffixes) {
    if (EndsWithIgnoreCase(name, suffix)) return true;
  }
  return false;
}

std::vector<EditionAccount> EditionsOf(Connection& connection, int32_t member_id) {
  QueryResult member = connection.Select("select m_name, m_level from member where id=?", {Variant(member_id)});
  if (member.rows.empty() || member.rows[0][1].ToLong() != 1) return {};
  const std::string name = member.rows[0][0].TextOrEmpty();
  // Without this, "anna_Eng" would be searched for editions such as "anna_Eng_Kor".
  if (IsEditionName(name)) return {};
  std::vector<Variant> names;
  // The query below has four placeholders, so it must change together with kEditionSuffixes.
  for (std::string_view suffix : kEditionSuffixes) names.emplace_back(name + std::string(suffix));
  QueryResult rows =
      connection.Select("select id, m_name from member where m_name in (?, ?, ?, ?) order by id", names);
  std::vector<EditionAccount> editions;
  for (const auto& row : rows.rows) {
    editions.push_back({static_cast<int32_t>(row[0].ToLong()), row[1].TextOrEmpty()});
  }
  return editions;
}

}  // namespace velmora
