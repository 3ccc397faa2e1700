#include "platform/database/write_durability.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/component/dispatch.h"

namespace velmora::internal {
namespace {

// The statement's words and punctuation, lower case, up to the WHERE clause; empty when the text
// holds a string literal or comment before that point (such statements are not relaxed).
std::vector<std::string> HeadTokens(std::string_view sql) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if (std::isalnum(c) || c == '_') {
      size_t start = i;
      while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) ++i;
      std::string word = ToLowerAscii(sql.substr(start, i - start));
      if (word == "where") break;
      tokens.push_back(std::move(word));
      continue;
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[' || c == '-' || c == '/') return {};
    tokens.emplace_back(1, static_cast<char>(c));
    ++i;
  }
  return tokens;
}

// "update T set a=a+1, b=b+1": true when every assigned column is named "counter".
bool AssignsOnlyCounters(const std::vector<std::string>& tokens, size_t set_at) {
  bool any = false;
  bool expect_column = true;
  int depth = 0;
  for (size_t i = set_at + 1; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "(") ++depth;
    if (t == ")") --depth;
    if (expect_column) {
      if (t != "counter") return false;
      any = true;
      expect_column = false;
    } else if (t == "," && depth == 0) {
      expect_column = true;
    }
  }
  return any && !expect_column;
}

// The login registry and the web hosts' sessions: who is logged in, not what they did.
bool IsRelaxedTable(const std::string& table) { return table == "online" || table == "web_session"; }

}  // namespace

WriteDurability WriteDurabilityOf(std::string_view sql) {
  std::vector<std::string> t = HeadTokens(sql);
  if (t.empty()) return WriteDurability::kFull;
  if (t[0] == "update" && t.size() > 3) {
    if (IsRelaxedTable(t[1])) return WriteDurability::kRelaxed;
    if (t[2] == "set" && AssignsOnlyCounters(t, 2)) return WriteDurability::kRelaxed;
    return WriteDurability::kFull;
  }
  if ((t[0] == "insert" || t[0] == "replace") && t.size() > 2 && t[1] == "into" && IsRelaxedTable(t[2])) {
    return WriteDurability::kRelaxed;
  }
  if (t[0] == "delete" && t.size() > 2 && t[1] == "from" && IsRelaxedTable(t[2])) return WriteDurability::kRelaxed;
  return WriteDurability::kFull;
}

}  // namespace velmora::internal
