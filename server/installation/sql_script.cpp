/*
 * Scans the script once from left to right, gathering characters in a buffer that Flush turns into
 * a trimmed statement at each separator.
 */
#include "server/installation/sql_script.h"

#include "platform/error.h"

namespace velmora {
namespace {

void Flush(std::string& statement, std::vector<std::string>& out) {
  size_t begin = statement.find_first_not_of(" \t\r\n");
  if (begin != std::string::npos) {
    size_t end = statement.find_last_not_of(" \t\r\n");
    out.push_back(statement.substr(begin, end - begin + 1));
  }
  statement.clear();
}

}  // namespace

std::vector<std::string> SplitSqlScript(std::string_view script) {
  std::vector<std::string> out;
  std::string statement;
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (c == '\'' || c == '"') {
      // Quoted text is copied in one piece, so a ";" or "--" inside it has no effect. A doubled
      // quote does not close it: 'it''s' stays whole.
      size_t j = i + 1;
      for (;;) {
        if (j >= script.size()) throw Error(err::kInvalidProcedureCall, "SQL script: unclosed quoted text");
        if (script[j] == c) {
          if (j + 1 < script.size() && script[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      statement.append(script.substr(i, j + 1 - i));
      i = j + 1;
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      size_t end = script.find('\n', i);
      // Stops at the line feed, not after it; the feed is then copied and keeps the words around
      // the comment apart.
      i = end == std::string_view::npos ? script.size() : end;
    } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
      size_t end = script.find("*/", i + 2);
      if (end == std::string_view::npos) throw Error(err::kInvalidProcedureCall, "SQL script: unclosed comment");
      statement += ' ';
      i = end + 2;
    } else if (c == ';') {
      Flush(statement, out);
      ++i;
    } else {
      statement += c;
      ++i;
    }
  }
  // The last statement needs no ";".
  Flush(statement, out);
  return out;
}

}  // namespace velmora
