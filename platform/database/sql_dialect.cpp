#include "platform/database/sql_dialect.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora::internal {
namespace {

enum class TokenKind { kWord, kString, kQuotedName, kNumber, kPunct, kSpace, kComment };

struct Token {
  TokenKind kind;
  std::string_view text;
};

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '@' || c == '#' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Splits statement text into tokens, keeping every character (the concatenation of the token texts
// is the input). An unterminated literal or comment runs to the end of the text.
std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  const size_t n = sql.size();
  auto push = [&](TokenKind kind, size_t start) { tokens.push_back({kind, sql.substr(start, i - start)}); };
  while (i < n) {
    const size_t start = i;
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      push(TokenKind::kSpace, start);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      push(TokenKind::kComment, start);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
      push(TokenKind::kComment, start);
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      ++i;
      while (i < n) {
        if (sql[i] == close) {
          if (close != ']' && i + 1 < n && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(c == '\'' ? TokenKind::kString : TokenKind::kQuotedName, start);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) ++i;
      push(TokenKind::kNumber, start);
    } else if (IsWordChar(c)) {
      while (i < n && IsWordChar(sql[i])) ++i;
      push(TokenKind::kWord, start);
    } else {
      ++i;
      push(TokenKind::kPunct, start);
    }
  }
  return tokens;
}

bool IsBlank(const Token& t) { return t.kind == TokenKind::kSpace || t.kind == TokenKind::kComment; }

bool IsWord(const Token& t, std::string_view word) {
  return t.kind == TokenKind::kWord && EqualsIgnoreCase(t.text, word);
}

bool IsPunct(const Token& t, char c) {
  return t.kind == TokenKind::kPunct && t.text.size() == 1 && t.text[0] == c;
}

// Index of the next token at or after i that is not white space or a comment; tokens.size() if none.
size_t NextSolid(const std::vector<Token>& tokens, size_t i) {
  while (i < tokens.size() && IsBlank(tokens[i])) ++i;
  return i;
}

// The tokens that carry meaning, with their indexes into the full list.
std::vector<size_t> SolidIndexes(const std::vector<Token>& tokens) {
  std::vector<size_t> out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!IsBlank(tokens[i])) out.push_back(i);
  }
  return out;
}

std::string Unquote(const Token& t) {
  if (t.kind != TokenKind::kQuotedName || t.text.size() < 2) return std::string(t.text);
  std::string_view inner = t.text.substr(1, t.text.size() - 2);
  if (t.text[0] == '[') return std::string(inner);
  std::string out;
  const char q = t.text[0];
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == q && i + 1 < inner.size() && inner[i + 1] == q) ++i;
  }
  return out;
}

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

DateTime AddMonths(DateTime a, int64_t months) {
  int64_t index = static_cast<int64_t>(a.year()) * 12 + (a.month() - 1) + months;
  const int64_t year = FloorDiv(index, 12);
  const int month = static_cast<int>(index - year * 12) + 1;
  if (year < 1 || year > 9999) {
    throw Error(err::kDatabase, "Adding a value to a 'datetime' column caused an overflow.");
  }
  const int day = std::min(a.day(), DaysInMonth(static_cast<int>(year), month));
  return DateTime::FromCivil(static_cast<int>(year), month, day, a.hour(), a.minute(), a.second());
}

}  // namespace

std::optional<DateUnit> ParseDateUnit(std::string_view unit) {
  struct Name {
    std::string_view name;
    DateUnit unit;
  };
  static constexpr std::array<Name, 17> kNames = {{
      {"d", DateUnit::kDay},
      {"dd", DateUnit::kDay},
      {"day", DateUnit::kDay},
      {"yy", DateUnit::kYear},
      {"yyyy", DateUnit::kYear},
      {"year", DateUnit::kYear},
      {"m", DateUnit::kMonth},
      {"mm", DateUnit::kMonth},
      {"month", DateUnit::kMonth},
      {"hh", DateUnit::kHour},
      {"hour", DateUnit::kHour},
      {"mi", DateUnit::kMinute},
      {"n", DateUnit::kMinute},
      {"minute", DateUnit::kMinute},
      {"s", DateUnit::kSecond},
      {"ss", DateUnit::kSecond},
      {"second", DateUnit::kSecond},
  }};
  for (const auto& n : kNames) {
    if (EqualsIgnoreCase(n.name, unit)) return n.unit;
  }
  return std::nullopt;
}

int64_t DateDiff(DateUnit unit, DateTime a, DateTime b) {
  switch (unit) {
    case DateUnit::kYear:
      return static_cast<int64_t>(b.year()) - a.year();
    case DateUnit::kMonth:
      return (static_cast<int64_t>(b.year()) * 12 + b.month()) -
             (static_cast<int64_t>(a.year()) * 12 + a.month());
    case DateUnit::kDay:
      return FloorDiv(b.seconds(), 86400) - FloorDiv(a.seconds(), 86400);
    case DateUnit::kHour:
      return FloorDiv(b.seconds(), 3600) - FloorDiv(a.seconds(), 3600);
    case DateUnit::kMinute:
      return FloorDiv(b.seconds(), 60) - FloorDiv(a.seconds(), 60);
    case DateUnit::kSecond:
      return b.seconds() - a.seconds();
  }
  return 0;
}

DateTime DateAdd(DateUnit unit, int64_t n, DateTime a) {
  switch (unit) {
    case DateUnit::kYear:
      return AddMonths(a, n * 12);
    case DateUnit::kMonth:
      return AddMonths(a, n);
    case DateUnit::kDay:
      return a.AddSeconds(n * 86400);
    case DateUnit::kHour:
      return a.AddSeconds(n * 3600);
    case DateUnit::kMinute:
      return a.AddSeconds(n * 60);
    case DateUnit::kSecond:
      return a.AddSeconds(n);
  }
  return a;
}

std::string RewriteForSqlite(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  std::vector<std::string> texts;
  texts.reserve(tokens.size());
  for (const Token& t : tokens) texts.emplace_back(t.text);

  // datediff(UNIT, / dateadd(UNIT, : quote the unit word.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!IsWord(tokens[i], "datediff") && !IsWord(tokens[i], "dateadd")) continue;
    size_t open = NextSolid(tokens, i + 1);
    if (open >= tokens.size() || !IsPunct(tokens[open], '(')) continue;
    size_t unit = NextSolid(tokens, open + 1);
    if (unit >= tokens.size() || tokens[unit].kind != TokenKind::kWord) continue;
    size_t comma = NextSolid(tokens, unit + 1);
    if (comma >= tokens.size() || !IsPunct(tokens[comma], ',')) continue;
    if (!ParseDateUnit(tokens[unit].text)) continue;
    texts[unit] = "'" + std::string(tokens[unit].text) + "'";
  }

  // select top N ...: drop "top N" and append "limit N" to a statement that has no limit yet.
  std::vector<size_t> solid = SolidIndexes(tokens);
  std::string limit;
  if (solid.size() >= 3 && IsWord(tokens[solid[0]], "select") && IsWord(tokens[solid[1]], "top") &&
      tokens[solid[2]].kind == TokenKind::kNumber) {
    bool has_limit = false;
    for (size_t s : solid) has_limit = has_limit || IsWord(tokens[s], "limit");
    if (!has_limit) {
      limit = std::string(tokens[solid[2]].text);
      for (size_t k = solid[1]; k <= solid[2]; ++k) texts[k].clear();
      // Also drop the white space after the number so the text stays tidy.
      if (solid[2] + 1 < tokens.size() && tokens[solid[2] + 1].kind == TokenKind::kSpace) {
        texts[solid[2] + 1].clear();
      }
    }
  }

  std::string out;
  out.reserve(sql.size() + 16);
  if (limit.empty()) {
    for (const auto& t : texts) out += t;
    return out;
  }
  // Put the limit before a trailing ";" and trailing blanks.
  size_t end = tokens.size();
  while (end > 0 && (IsBlank(tokens[end - 1]) || IsPunct(tokens[end - 1], ';'))) --end;
  for (size_t k = 0; k < end; ++k) out += texts[k];
  out += " LIMIT " + limit;
  for (size_t k = end; k < tokens.size(); ++k) out += texts[k];
  return out;
}

std::string SingleSourceName(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  std::vector<size_t> solid = SolidIndexes(tokens);
  if (solid.empty() || !IsWord(tokens[solid[0]], "select")) return "";
  int depth = 0;
  size_t from = 0;
  for (size_t k = 0; k < solid.size(); ++k) {
    const Token& t = tokens[solid[k]];
    if (IsPunct(t, '(')) ++depth;
    if (IsPunct(t, ')')) --depth;
    if (depth != 0) continue;
    if (IsWord(t, "distinct") || IsWord(t, "union") || IsWord(t, "group") || IsWord(t, "having") ||
        IsWord(t, "join") || IsWord(t, "intersect") || IsWord(t, "except")) {
      return "";
    }
    if (from == 0 && IsWord(t, "from")) from = k;
  }
  if (from == 0 || from + 1 >= solid.size()) return "";
  const Token& name = tokens[solid[from + 1]];
  if (name.kind != TokenKind::kWord && name.kind != TokenKind::kQuotedName) return "";
  // A "schema.table" name is not a plain source.
  if (from + 2 < solid.size()) {
    const Token& next = tokens[solid[from + 2]];
    if (!(IsWord(next, "where") || IsWord(next, "order") || IsWord(next, "limit") || IsPunct(next, ';'))) {
      return "";
    }
  }
  return Unquote(name);
}

std::string WithLeadingColumn(std::string_view sql, std::string_view expression, std::string_view alias) {
  std::vector<Token> tokens = Tokenize(sql);
  size_t select = NextSolid(tokens, 0);
  // "select top n" keeps its "top n" in front of the select list.
  if (size_t top = NextSolid(tokens, select + 1); top < tokens.size() && IsWord(tokens[top], "top")) {
    if (size_t n = NextSolid(tokens, top + 1); n < tokens.size() && tokens[n].kind == TokenKind::kNumber)
      select = n;
  }
  std::string out;
  for (size_t k = 0; k < tokens.size(); ++k) {
    out += tokens[k].text;
    if (k == select) {
      out += " ";
      out += expression;
      out += " AS ";
      out += QuoteIdentifier(alias);
      out += ",";
    }
  }
  return out;
}

bool HasStatementText(std::string_view sql) {
  for (const Token& t : Tokenize(sql)) {
    if (!IsBlank(t) && !IsPunct(t, ';')) return true;
  }
  return false;
}

VarType DeclaredVarType(std::string_view declared_type) {
  std::string type = ToUpperAscii(declared_type);
  if (auto paren = type.find('('); paren != std::string::npos) type.resize(paren);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (type.empty()) return VarType::kEmpty;
  if (type == "MONEY" || type == "SMALLMONEY") return VarType::kCurrency;
  if (type == "DATETIME" || type == "SMALLDATETIME" || type == "DATE" || type == "DATETIME2")
    return VarType::kDate;
  if (type == "BIT" || type == "BOOLEAN") return VarType::kBoolean;
  if (type == "SMALLINT" || type == "TINYINT") return VarType::kInteger;
  if (type.find("INT") != std::string::npos) return VarType::kLong;
  if (type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos ||
      type.find("CLOB") != std::string::npos) {
    return VarType::kString;
  }
  if (type == "REAL" || type == "FLOAT" || type.starts_with("DOUBLE") || type == "DECIMAL" ||
      type == "NUMERIC") {
    return VarType::kDouble;
  }
  return VarType::kEmpty;
}

bool IsMoneyColumnName(std::string_view column_name) {
  return column_name.size() >= 5 && EqualsIgnoreCase(column_name.substr(column_name.size() - 5), "money");
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace velmora::internal
