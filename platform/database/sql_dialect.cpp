/*
 * Translates SQL text written for the embedded SQLite database into what the embedded and the
 * PostgreSQL backend can run, and answers small questions about a statement's shape, its dates and
 * its column types. The work starts from a lossless token list: the query rewriters change a
 * parallel list of texts and join it again, so whatever they do not recognise passes through
 * character for character. Schema scripts take a second path, which cuts them into statements and
 * picks a translator by the leading words. The translated schema relies on getdate(),
 * velmora_row_id() and the citext type, so the script of PostgresDialectFunctions() has to run
 * before it.
 */
#include "platform/database/sql_dialect.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora::internal {
namespace {

// Keywords, identifiers and names such as @x all count as kWord; a quoted identifier is
// kQuotedName, so it can never be mistaken for a keyword.
enum class TokenKind { kWord, kString, kQuotedName, kNumber, kPunct, kSpace, kComment };

struct Token {
  TokenKind kind;
  // A view into the text given to Tokenize, not a copy: that text must outlive the tokens.
  std::string_view text;
};

// Bytes from 0x80 up count as word characters so that a UTF-8 name stays in one token. The casts
// matter because std::isalnum is undefined for negative char values. "?" and "." are left out and
// become punctuation, which the parameter and source-name checks depend on.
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
  // The token ends at the current i, so push is called only after i has moved past it.
  auto push = [&](TokenKind kind, size_t start) { tokens.push_back({kind, sql.substr(start, i - start)}); };
  while (i < n) {
    const size_t start = i;
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      push(TokenKind::kSpace, start);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      // The newline is not taken into the comment; it opens the next white-space token.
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
          // A doubled quote is part of the literal: 'it''s' is one string token. Brackets have no
          // such escape here, so the first "]" ends the name.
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
      // Digits are tested before word characters, so a word may hold digits but not begin with
      // one. Letters and dots are taken in as well: 1.5 and 0x1F are one token each, while 1e-5
      // becomes three (1e, -, 5), which still join to the same text.
      push(TokenKind::kNumber, start);
    } else if (IsWordChar(c)) {
      while (i < n && IsWordChar(sql[i])) ++i;
      push(TokenKind::kWord, start);
    } else {
      ++i;
      // Punctuation is always one character long, so "<=" gives two tokens; IsPunct compares
      // against a single character and needs this.
      push(TokenKind::kPunct, start);
    }
  }
  return tokens;
}

bool IsBlank(const Token& t) { return t.kind == TokenKind::kSpace || t.kind == TokenKind::kComment; }

// False for quoted names, even when their content spells the word: a column written "limit" is not
// the LIMIT keyword.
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
  // Patterns are matched by position in this list (solid[1] is the second meaningful token), while
  // edits go through the index it holds, because the texts are numbered like the full token list.
  std::vector<size_t> out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!IsBlank(tokens[i])) out.push_back(i);
  }
  return out;
}

// Gives the bare name of a quoted token and returns other tokens as written. Doubled quotes
// collapse, so "a""b" becomes a"b; letter case is kept, and callers that need the server's
// spelling lower it themselves.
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

// The month must be 1 to 12, as it indexes the table directly. The leap rule gives February 29
// days in 2000 and 2024 but 28 in 1900.
int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// C++ division truncates toward zero, which would put values just below zero in the wrong unit: -1
// / 12 is 0, but the floor is -1. The quotient is lowered by one when there is a remainder and the
// signs differ.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Counts months from year 0, adds, and splits the sum again. 2024-01-31 plus one month: 2024 * 12
// + 0 + 1 = 24289, which is year 2024 and month 2, and the day is clamped from 31 to 29. The time
// of day is kept.
DateTime AddMonths(DateTime a, int64_t months) {
  int64_t index = static_cast<int64_t>(a.year()) * 12 + (a.month() - 1) + months;
  const int64_t year = FloorDiv(index, 12);
  const int month = static_cast<int>(index - year * 12) + 1;
  // Checked before the year is narrowed to int and used for the day clamp, so an out-of-range
  // result throws instead of wrapping.
  if (year < 1 || year > 9999) {
    throw Error(err::kDatabase, "Adding a value to a 'datetime' column caused an overflow.");
  }
  const int day = std::min(a.day(), DaysInMonth(static_cast<int>(year), month));
  return DateTime::FromCivil(static_cast<int>(year), month, day, a.hour(), a.minute(), a.second());
}

}  // namespace

// Matches without regard to case and returns nullopt for an unknown unit. Note that "m" is a month
// while "mi" and "n" are minutes. The SQL functions datediff and dateadd in
// PostgresDialectFunctions() list the same names, so a new one belongs in all three places.
std::optional<DateUnit> ParseDateUnit(std::string_view unit) {
  struct Name {
    std::string_view name;
    DateUnit unit;
  };
  // The count has to match the rows: more rows do not compile, and fewer leave entries with an
  // empty name that would match an empty unit.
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

// Counts the unit boundaries between a and b, not elapsed time, and is negative when b is earlier.
// One second across midnight is one day, and 2023-12-31 to 2024-01-01 is one year, one month and
// one day.
int64_t DateDiff(DateUnit unit, DateTime a, DateTime b) {
  switch (unit) {
    case DateUnit::kYear:
      return static_cast<int64_t>(b.year()) - a.year();
    case DateUnit::kMonth:
      return (static_cast<int64_t>(b.year()) * 12 + b.month()) -
             (static_cast<int64_t>(a.year()) * 12 + a.month());
    case DateUnit::kDay:
      // Each time is reduced to its own day number before subtracting. Seconds -1 and 0 give days
      // -1 and 0, a difference of 1; truncating division would make both 0 and lose the boundary.
      // Hours and minutes work the same way.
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

// Days and shorter units are a fixed number of seconds, so adding days keeps the time of day;
// months and years vary in length and go through the calendar in AddMonths.
DateTime DateAdd(DateUnit unit, int64_t n, DateTime a) {
  switch (unit) {
    case DateUnit::kYear:
      // Going through months gives years the same clamp: 2024-02-29 plus one year is 2025-02-28.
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

namespace {

// The two changes both backends make: quoted date units and "top n" as a trailing LIMIT. Works on
// the texts of the tokens (texts[k] replaces tokens[k]); returns the limit to append, or "".
std::string RewriteUnitsAndTop(const std::vector<Token>& tokens, std::vector<std::string>& texts) {
  // datediff(UNIT, / dateadd(UNIT, : quote the unit word.
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Each following check gives up quietly, so anything that is not a function call with a bare
    // unit word keeps its text. A unit that is quoted already is a string token and is skipped
    // too.
    if (!IsWord(tokens[i], "datediff") && !IsWord(tokens[i], "dateadd")) continue;
    size_t open = NextSolid(tokens, i + 1);
    if (open >= tokens.size() || !IsPunct(tokens[open], '(')) continue;
    size_t unit = NextSolid(tokens, open + 1);
    if (unit >= tokens.size() || tokens[unit].kind != TokenKind::kWord) continue;
    size_t comma = NextSolid(tokens, unit + 1);
    if (comma >= tokens.size() || !IsPunct(tokens[comma], ',')) continue;
    // An unknown unit stays unquoted and is left for the database to judge.
    if (!ParseDateUnit(tokens[unit].text)) continue;
    // Without quotes the database would read the unit as a column name. datediff(d, a, b) becomes
    // datediff('d', a, b), spelled as the caller wrote it.
    texts[unit] = "'" + std::string(tokens[unit].text) + "'";
  }

  // select top N ...: drop "top N" and append "limit N" to a statement that has no limit yet.
  std::vector<size_t> solid = SolidIndexes(tokens);
  std::string limit;
  // Looks only at the start of the statement and only at a literal number; "top" inside a subquery
  // or before a parameter is not touched.
  if (solid.size() >= 3 && IsWord(tokens[solid[0]], "select") && IsWord(tokens[solid[1]], "top") &&
      tokens[solid[2]].kind == TokenKind::kNumber) {
    bool has_limit = false;
    for (size_t s : solid) has_limit = has_limit || IsWord(tokens[s], "limit");
    if (!has_limit) {
      limit = std::string(tokens[solid[2]].text);
      // Only the texts are emptied, along with comments between the two words; the token list
      // keeps its length, so indexes taken earlier stay valid.
      for (size_t k = solid[1]; k <= solid[2]; ++k) texts[k].clear();
      // Also drop the white space after the number so the text stays tidy.
      if (solid[2] + 1 < tokens.size() && tokens[solid[2] + 1].kind == TokenKind::kSpace) {
        texts[solid[2] + 1].clear();
      }
    }
  }
  return limit;
}

// Joins the token texts, putting " LIMIT n" before a trailing ";" and trailing blanks.
std::string JoinWithLimit(const std::vector<Token>& tokens, const std::vector<std::string>& texts,
                          const std::string& limit) {
  std::string out;
  if (limit.empty()) {
    for (const auto& t : texts) out += t;
    return out;
  }
  // Steps back over closing semicolons, blanks and comments. "select top 5 a from t ;" becomes
  // "select a from t LIMIT 5 ;". Were the limit put at the very end, it would follow the semicolon
  // or vanish inside a trailing "--" comment.
  size_t end = tokens.size();
  while (end > 0 && (IsBlank(tokens[end - 1]) || IsPunct(tokens[end - 1], ';'))) --end;
  for (size_t k = 0; k < end; ++k) out += texts[k];
  out += " LIMIT " + limit;
  for (size_t k = end; k < tokens.size(); ++k) out += texts[k];
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Applies just the two shared changes; parameters, LIKE and quoted names stay as written.
std::string RewriteForSqlite(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  std::vector<std::string> texts;
  texts.reserve(tokens.size());
  for (const Token& t : tokens) texts.emplace_back(t.text);
  const std::string limit = RewriteUnitsAndTop(tokens, texts);
  return JoinWithLimit(tokens, texts, limit);
}

// Adds the server's own changes to the shared ones: numbered parameters, null-safe comparison,
// case-insensitive LIKE and lower-case quoted names. Decisions are made on the original tokens and
// not on the replaced texts, so an earlier replacement cannot influence a later match.
std::string RewriteForPostgres(std::string_view sql, int* param_count) {
  std::vector<Token> tokens = Tokenize(sql);
  std::vector<std::string> texts;
  texts.reserve(tokens.size());
  for (const Token& t : tokens) texts.emplace_back(t.text);
  const std::string limit = RewriteUnitsAndTop(tokens, texts);
  int params = 0;
  // The value tokens.size() stands for "none yet", which is why each use is guarded by a range
  // check.
  size_t previous = tokens.size();         // the solid token before this one
  size_t before_previous = tokens.size();  // and the one before that
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (IsBlank(t)) continue;
    if (IsPunct(t, '?')) {
      // Numbers run from 1 in the order of the text, so values can be bound in the same order as
      // for "?". A question mark inside a literal or comment is part of that token and is not
      // counted.
      const std::string mark = "$" + std::to_string(++params);
      if (previous < tokens.size() && IsWord(tokens[previous], "is")) {
        // SQLite's IS compares any two values and treats NULL as equal to NULL, whereas
        // PostgreSQL's IS takes only keywords such as NULL or TRUE. "a is ?" becomes "a IS NOT
        // DISTINCT FROM $1".
        texts[previous] = "IS NOT DISTINCT FROM";
      } else if (previous < tokens.size() && IsWord(tokens[previous], "not") && before_previous < tokens.size() &&
                 IsWord(tokens[before_previous], "is")) {
        // "a is not ?" becomes "a IS DISTINCT FROM $1": the two words are replaced separately, so
        // whatever stands between them is kept.
        texts[before_previous] = "IS";
        texts[previous] = "DISTINCT FROM";
      }
      texts[i] = mark;
    } else if (IsWord(t, "like")) {
      // SQLite's LIKE ignores ASCII case by default, PostgreSQL's does not. "not like" turns into
      // "not ILIKE", which is valid as well.
      texts[i] = "ILIKE";
    } else if (t.kind == TokenKind::kQuotedName) {
      // PostgreSQL folds unquoted names to lower case but takes quoted ones literally.
      // [m_AgentName] therefore has to become "m_agentname" to find a column that was created
      // without quotes.
      texts[i] = QuoteIdentifier(LowerAscii(Unquote(t)));
    }
    // Reached only for tokens that carry meaning, so a blank or comment between IS and "?" does
    // not break the match.
    before_previous = previous;
    previous = i;
  }
  if (param_count != nullptr) *param_count = params;
  return JoinWithLimit(tokens, texts, limit);
}

// Semicolons and blanks at the end are fine: "a;" is one statement, "a; b" is two. A semicolon
// within a literal or comment does not count, as it is never a token of its own.
bool HoldsSecondStatement(std::string_view sql) {
  bool ended = false;
  for (const Token& t : Tokenize(sql)) {
    if (IsBlank(t)) continue;
    if (IsPunct(t, ';')) {
      ended = true;
    } else if (ended) {
      return true;
    }
  }
  return false;
}

// Opening parentheses are skipped, so "(SELECT 1)" gives "select". The result is empty when the
// text has no meaningful token or its first one is not a word.
std::string LeadingWord(std::string_view sql) {
  for (const Token& t : Tokenize(sql)) {
    if (IsBlank(t) || IsPunct(t, '(')) continue;
    return t.kind == TokenKind::kWord ? LowerAscii(t.text) : "";
  }
  return "";
}

// Recognises only a statement that begins with INSERT INTO; other forms, such as INSERT OR
// REPLACE, give an empty string. The name comes back without quotes and in its original case.
std::string InsertTarget(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  std::vector<size_t> solid = SolidIndexes(tokens);
  if (solid.size() < 3 || !IsWord(tokens[solid[0]], "insert") || !IsWord(tokens[solid[1]], "into")) return "";
  const Token& name = tokens[solid[2]];
  if (name.kind != TokenKind::kWord && name.kind != TokenKind::kQuotedName) return "";
  return Unquote(name);
}

// Names the table of a SELECT that reads from one plain source, or returns an empty string. Only
// words outside parentheses are judged, so a subquery in the select list or the WHERE clause does
// not disqualify the statement.
std::string SingleSourceName(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  std::vector<size_t> solid = SolidIndexes(tokens);
  if (solid.empty() || !IsWord(tokens[solid[0]], "select")) return "";
  int depth = 0;
  // Zero can mean "not found" because position 0 is the SELECT itself.
  size_t from = 0;
  for (size_t k = 0; k < solid.size(); ++k) {
    const Token& t = tokens[solid[k]];
    if (IsPunct(t, '(')) ++depth;
    if (IsPunct(t, ')')) --depth;
    if (depth != 0) continue;
    // With any of these words a result row need not match exactly one row of one table.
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
    // Whatever else follows the name, such as an alias, a comma or the dot of a qualified name,
    // rejects the statement; the end of the text is accepted.
    if (!(IsWord(next, "where") || IsWord(next, "order") || IsWord(next, "limit") || IsPunct(next, ';'))) {
      return "";
    }
  }
  return Unquote(name);
}

// Inserts one column at the front of the select list. With expression rowid and alias k, "select
// top 5 a from t" becomes select top 5 rowid AS "k", a from t. The text must begin with SELECT,
// which is not checked, and must hold no DISTINCT there, as the column would land in front of it.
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

// Comments and semicolons alone count as nothing to run. Schema upgrades ask this because a step
// may carry no SQL at all.
bool HasStatementText(std::string_view sql) {
  for (const Token& t : Tokenize(sql)) {
    if (!IsBlank(t) && !IsPunct(t, ';')) return true;
  }
  return false;
}

// Maps a declared column type to the variant type its values take. The exact names SMALLINT and
// TINYINT must be tested before the search for "INT", which they contain; BIGINT and INTEGER then
// fall to kLong. A missing or unknown type gives kEmpty.
VarType DeclaredVarType(std::string_view declared_type) {
  std::string type = ToUpperAscii(declared_type);
  // Length and precision play no part: NVARCHAR(50) is judged as NVARCHAR, DECIMAL(10,2) as
  // DECIMAL.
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
  // The length test comes first because size() - 5 would wrap around for a shorter name and make
  // substr throw.
  return column_name.size() >= 5 && EqualsIgnoreCase(column_name.substr(column_name.size() - 5), "money");
}

// Doubles embedded quotes, so a"b becomes "a""b", the reverse of what Unquote does. The case is
// kept, so a name meant for the server has to be lowered beforehand.
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

namespace {

// One column definition of a CREATE TABLE, translated. `tokens` are the definition's tokens (from
// its first token up to, not including, the separating comma).
std::string PostgresColumn(const std::vector<Token>& tokens, std::string* row_id_column) {
  // Sets *row_id_column only for an integer primary key and leaves it alone otherwise, so the
  // caller can pass the same string for each column of a table.
  std::vector<size_t> solid = SolidIndexes(tokens);
  std::string out;
  if (solid.size() < 2 || tokens[solid[0]].kind != TokenKind::kWord) {
    for (const Token& t : tokens) out += t.text;
    return out;
  }
  // Table constraints keep their text.
  for (std::string_view word : {"primary", "unique", "foreign", "check", "constraint"}) {
    // These words are recognised by position alone, so a column cannot bear one of them as an
    // unquoted name.
    if (IsWord(tokens[solid[0]], word)) {
      for (const Token& t : tokens) out += t.text;
      return out;
    }
  }
  std::vector<std::string> texts;
  for (const Token& t : tokens) texts.emplace_back(t.text);
  const size_t type = solid[1];
  // The type's own "(n)" or "(p, s)", if any.
  size_t type_end = type;  // index of the type's last token
  if (size_t open = NextSolid(tokens, type + 1); open < tokens.size() && IsPunct(tokens[open], '(')) {
    size_t close = open;
    while (close < tokens.size() && !IsPunct(tokens[close], ')')) ++close;
    if (close < tokens.size()) type_end = close;
  }
  // Replaces the type together with its parenthesised size. Branches that keep the size, as
  // NVARCHAR(50) to VARCHAR(50) does, assign texts[type] directly instead.
  auto set_type = [&](std::string text) {
    for (size_t k = type; k <= type_end; ++k) texts[k].clear();
    texts[type] = std::move(text);
  };
  bool nocase = false;
  bool primary = false;
  for (size_t k = 0; k + 1 < solid.size(); ++k) {
    if (IsWord(tokens[solid[k]], "collate") && IsWord(tokens[solid[k + 1]], "nocase")) {
      nocase = true;
      texts[solid[k]].clear();
      texts[solid[k + 1]].clear();
      // Drop the blank before COLLATE too.
      if (solid[k] > 0 && tokens[solid[k] - 1].kind == TokenKind::kSpace) texts[solid[k] - 1].clear();
    }
    if (IsWord(tokens[solid[k]], "primary") && IsWord(tokens[solid[k + 1]], "key")) primary = true;
  }
  const std::string declared = ToUpperAscii(tokens[type].text);
  if (nocase) {
    // Tested before the declared type, since CITEXT replaces it whole, length included: "ma_name
    // NVARCHAR(50) NOT NULL COLLATE NOCASE" becomes "ma_name CITEXT NOT NULL".
    set_type("CITEXT");
  } else if (declared == "INTEGER" && primary) {
    // The trigger function velmora_row_id() assigns NEW.id by that name, so a key called anything
    // else could not be numbered. The column itself stays INTEGER PRIMARY KEY.
    if (!EqualsIgnoreCase(tokens[solid[0]].text, "id")) {
      throw Error(err::kDatabase, "An integer primary key must be named id: " + std::string(tokens[solid[0]].text));
    }
    *row_id_column = LowerAscii(tokens[solid[0]].text);
  } else if (declared == "NVARCHAR" || declared == "NCHAR") {
    texts[type] = declared == "NVARCHAR" ? "VARCHAR" : "CHAR";
  } else if (declared == "NTEXT") {
    set_type("TEXT");
  } else if (declared == "MONEY") {
    // The scale of 4 is also what PostgresColumnVarType looks for to report a value as currency,
    // so the two must change together.
    set_type("NUMERIC(19,4)");
  } else if (declared == "SMALLMONEY") {
    set_type("NUMERIC(10,4)");
  } else if (declared == "DATETIME" || declared == "SMALLDATETIME" || declared == "DATETIME2") {
    set_type("TIMESTAMP(0)");
  } else if (declared == "BIT") {
    // PostgreSQL's own BIT is a bit string, not a number. As SMALLINT the column still takes
    // defaults of 0 and 1, and PostgresColumnVarType reads it back as a boolean.
    set_type("SMALLINT");
  } else if (declared == "SMALLINT" || declared == "TINYINT") {
    // Small integers are stored as integers: SMALLINT on the server stands for a BIT flag.
    set_type("INTEGER");
  }
  // Defaults: the embedded database's "now" and a flag's 0/1.
  for (size_t k = 0; k + 1 < solid.size(); ++k) {
    if (!IsWord(tokens[solid[k]], "default")) continue;
    const size_t value = solid[k + 1];
    // Only a default in parentheses is examined; plain ones such as 0 or '' are valid on both
    // databases.
    if (IsPunct(tokens[value], '(')) {
      int depth = 0;
      size_t close = value;
      std::string inner;
      for (; close < tokens.size(); ++close) {
        if (IsPunct(tokens[close], '(')) ++depth;
        if (IsPunct(tokens[close], ')') && --depth == 0) break;
        inner += tokens[close].text;
      }
      // Matches (datetime('now','localtime')) in any letter case and with any further arguments,
      // but not with a blank between "datetime(" and 'now', as the text is compared with its
      // blanks.
      if (close < tokens.size() && ToUpperAscii(inner).find("DATETIME('NOW'") != std::string::npos) {
        for (size_t j = value; j <= close; ++j) texts[j].clear();
        texts[value] = "getdate()";
      }
    }
  }
  for (const auto& t : texts) out += t;
  return out;
}

// CREATE TABLE name (defs): each definition translated; the row id column noted.
std::string PostgresCreateTable(const std::vector<Token>& tokens, std::string* table, std::string* row_id_column) {
  std::vector<size_t> solid = SolidIndexes(tokens);
  // The name is the third meaningful token, or the sixth after IF NOT EXISTS.
  size_t name = 2;
  if (solid.size() > 5 && IsWord(tokens[solid[2]], "if") && IsWord(tokens[solid[3]], "not") &&
      IsWord(tokens[solid[4]], "exists")) {
    name = 5;
  }
  std::string out;
  if (name >= solid.size()) {
    for (const Token& t : tokens) out += t.text;
    return out;
  }
  *table = LowerAscii(Unquote(tokens[solid[name]]));
  const size_t open = NextSolid(tokens, solid[name] + 1);
  // Copies everything up to and including the opening parenthesis unchanged.
  for (size_t k = 0; k <= open && k < tokens.size(); ++k) out += tokens[k].text;
  if (open >= tokens.size() || !IsPunct(tokens[open], '(')) return out;
  int depth = 1;
  std::vector<Token> column;
  size_t k = open + 1;
  for (; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (IsPunct(t, '(')) ++depth;
    if (IsPunct(t, ')') && --depth == 0) break;
    // Only a comma directly inside the table's parentheses separates definitions; the one in
    // DECIMAL(10,2) sits at depth 2 and stays with its column.
    if (depth == 1 && IsPunct(t, ',')) {
      out += PostgresColumn(column, row_id_column) + ",";
      column.clear();
      continue;
    }
    column.push_back(t);
  }
  out += PostgresColumn(column, row_id_column);
  // k still points at the closing parenthesis, so this copies it and whatever follows.
  for (; k < tokens.size(); ++k) out += tokens[k].text;
  return out;
}

// CREATE TRIGGER name INSTEAD OF event [OF cols] ON view BEGIN body END
std::string PostgresInsteadOfTrigger(const std::vector<Token>& tokens) {
  // PostgreSQL keeps a trigger's body in a function, so one statement turns into two: a function
  // named after the trigger with "_fn", and the trigger that calls it. The fixed positions are
  // create, trigger, name, instead, of, event. Other kinds of trigger throw.
  std::vector<size_t> solid = SolidIndexes(tokens);
  auto at = [&](size_t k) -> const Token& { return tokens[solid[k]]; };
  if (solid.size() < 9 || !IsWord(at(3), "instead") || !IsWord(at(4), "of")) {
    throw Error(err::kDatabase, "Only INSTEAD OF triggers on views are translated for the server database.");
  }
  const std::string name = LowerAscii(Unquote(at(2)));
  const std::string event = ToUpperAscii(at(5).text);
  size_t k = 6;
  // PostgreSQL allows no column list on an INSTEAD OF trigger, so "UPDATE OF a, b" loses its list
  // and the trigger fires for an update of any column.
  if (IsWord(at(k), "of")) {
    while (k < solid.size() && !IsWord(at(k), "on")) ++k;
  }
  if (k + 2 >= solid.size() || !IsWord(at(k), "on")) throw Error(err::kDatabase, "Malformed trigger " + name + ".");
  const std::string view = LowerAscii(Unquote(at(k + 1)));
  size_t begin = k + 2;
  while (begin < solid.size() && !IsWord(at(begin), "begin")) ++begin;
  // Searches backwards for the last END, so one that closes a CASE inside the body is passed over.
  // Afterwards end is one past that token.
  size_t end = solid.size();
  while (end > begin && !IsWord(at(end - 1), "end")) --end;
  if (begin >= solid.size() || end <= begin + 1) throw Error(err::kDatabase, "Malformed trigger " + name + ".");
  std::string body;
  for (size_t j = solid[begin] + 1; j < solid[end - 1]; ++j) body += tokens[j].text;
  // NEW is null in a DELETE trigger, and returning null tells the server that the row was not
  // handled, which would leave it out of the affected row count.
  const std::string result = event == "DELETE" ? "OLD" : "NEW";
  // The $velmora$ quoting lets the body keep its own quotes unescaped. RETURN is added straight
  // after the body, so the body's last statement must end with a semicolon. The result has none at
  // its end, because the caller copies the one from the script.
  return "CREATE OR REPLACE FUNCTION " + name + "_fn() RETURNS trigger LANGUAGE plpgsql AS $velmora$\nBEGIN" +
         body + "RETURN " + result + ";\nEND\n$velmora$;\nCREATE TRIGGER " + name + " INSTEAD OF " + event +
         " ON " + view + " FOR EACH ROW EXECUTE FUNCTION " + name + "_fn()";
}

}  // namespace

// Translates a script statement by statement and keeps the blanks, comments and semicolons between
// them. Tables, added columns and triggers are translated; everything else is copied.
std::string PostgresSchemaFromSqlite(std::string_view ddl) {
  std::vector<Token> tokens = Tokenize(ddl);
  std::string out;
  size_t i = 0;
  while (i < tokens.size()) {
    if (IsBlank(tokens[i]) || IsPunct(tokens[i], ';')) {
      out += tokens[i].text;
      ++i;
      continue;
    }
    // One statement: up to the ";" at depth 0; a trigger runs to "END ;".
    const size_t first = i;
    const size_t second = NextSolid(tokens, i + 1);
    const bool trigger =
        IsWord(tokens[first], "create") && second < tokens.size() && IsWord(tokens[second], "trigger");
    std::vector<Token> statement;
    int depth = 0;
    size_t previous_solid = tokens.size();
    for (; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (IsPunct(t, '(')) ++depth;
      if (IsPunct(t, ')')) --depth;
      // Inside a trigger each body statement ends with a semicolon too, so there only one that
      // directly follows END finishes the statement.
      if (depth == 0 && IsPunct(t, ';') &&
          (!trigger || (previous_solid < tokens.size() && IsWord(tokens[previous_solid], "end")))) {
        // The semicolon is not consumed; the next round of the outer loop copies it.
        break;
      }
      if (!IsBlank(t)) previous_solid = i;
      statement.push_back(t);
    }
    // Trailing blanks stay outside the statement.
    size_t keep = statement.size();
    while (keep > 0 && IsBlank(statement[keep - 1])) --keep;
    // SQL may be appended to the statement below. Behind a trailing "--" comment its first
    // characters would become part of that comment.
    std::string trailing;
    for (size_t k = keep; k < statement.size(); ++k) trailing += statement[k].text;
    statement.resize(keep);
    std::vector<size_t> solid = SolidIndexes(statement);
    if (trigger) {
      out += PostgresInsteadOfTrigger(statement);
    } else if (solid.size() > 2 && IsWord(statement[solid[0]], "create") && IsWord(statement[solid[1]], "table")) {
      std::string table, row_id;
      out += PostgresCreateTable(statement, &table, &row_id);
      if (!row_id.empty()) {
        const std::string sequence = table + "_" + row_id + "_seq";
        // The table has to exist before a sequence can be owned by one of its columns, and the
        // trigger names the sequence, hence this order. For audit_log it creates audit_log_id_seq
        // and the trigger audit_log_row_id. The leading semicolon ends the CREATE TABLE; the last
        // one comes from the script.
        out += ";\nCREATE SEQUENCE IF NOT EXISTS " + sequence + " OWNED BY " + table + "." + row_id +
               ";\nCREATE OR REPLACE TRIGGER " + table + "_row_id BEFORE INSERT ON " + table +
               " FOR EACH ROW EXECUTE FUNCTION velmora_row_id('" + sequence + "')";
      }
    } else if (solid.size() > 5 && IsWord(statement[solid[0]], "alter") && IsWord(statement[solid[1]], "table") &&
               IsWord(statement[solid[3]], "add") && IsWord(statement[solid[4]], "column")) {
      // ALTER TABLE t ADD COLUMN [IF NOT EXISTS] definition: the definition translated as in CREATE TABLE.
      size_t definition = 5;
      if (solid.size() > 8 && IsWord(statement[solid[5]], "if") && IsWord(statement[solid[6]], "not") &&
          IsWord(statement[solid[7]], "exists")) {
        definition = 8;
      }
      for (size_t k = 0; k < solid[definition]; ++k) out += statement[k].text;
      std::string row_id;
      // The row id is ignored: a column added later gets no sequence and no trigger.
      out += PostgresColumn(std::vector<Token>(statement.begin() + solid[definition], statement.end()), &row_id);
    } else {
      // Views, indexes, drops and data statements arrive here unchanged, so they have to be
      // written in SQL that both databases accept.
      for (const Token& t : statement) out += t.text;
    }
    out += trailing;
  }
  return out;
}

// The script is safe to repeat, and UpgradeServerDatabase does run it again before new steps:
// functions use OR REPLACE, the extension IF NOT EXISTS, and the "+" operator is looked up first
// because CREATE OPERATOR offers neither. The date functions mirror DateDiff and DateAdd above, so
// a change to one side belongs in the other.
const std::string& PostgresDialectFunctions() {
  // In velmora_row_id() an unused sequence has no last value, which coalesce turns into 0.
  // Inserting id 7 then moves the sequence to 7 and the next row gets 8; a later explicit id 3
  // moves nothing.
  static const std::string text = R"sql(-- Case-insensitive text for names (a trusted extension: the database owner may create it).
CREATE EXTENSION IF NOT EXISTS citext;

-- The database clock as local date and time, whole seconds; one value per statement.
CREATE OR REPLACE FUNCTION getdate() RETURNS timestamp(0) LANGUAGE sql STABLE PARALLEL SAFE AS
$$ SELECT date_trunc('second', statement_timestamp()::timestamp) $$;

-- Boundaries of the unit crossed from a to b (negative when b is earlier).
CREATE OR REPLACE FUNCTION datediff(unit text, a timestamp, b timestamp) RETURNS integer
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
  CASE lower(unit)
    WHEN 'd', 'dd', 'day' THEN RETURN b::date - a::date;
    WHEN 'yy', 'yyyy', 'year' THEN RETURN extract(year FROM b)::integer - extract(year FROM a)::integer;
    WHEN 'm', 'mm', 'month' THEN
      RETURN (extract(year FROM b)::integer * 12 + extract(month FROM b)::integer)
           - (extract(year FROM a)::integer * 12 + extract(month FROM a)::integer);
    WHEN 'hh', 'hour' THEN
      RETURN (extract(epoch FROM date_trunc('hour', b) - date_trunc('hour', a)) / 3600)::integer;
    WHEN 'mi', 'n', 'minute' THEN
      RETURN (extract(epoch FROM date_trunc('minute', b) - date_trunc('minute', a)) / 60)::integer;
    WHEN 's', 'ss', 'second' THEN
      RETURN extract(epoch FROM date_trunc('second', b) - date_trunc('second', a))::integer;
    ELSE RAISE EXCEPTION '''%'' is not a recognized datediff option.', unit;
  END CASE;
END $$;

-- a plus n units; months and years keep the day, clamped to the target month's last day.
CREATE OR REPLACE FUNCTION dateadd(unit text, n integer, a timestamp) RETURNS timestamp(0)
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF a IS NULL OR n IS NULL THEN RETURN NULL; END IF;
  CASE lower(unit)
    WHEN 'd', 'dd', 'day' THEN RETURN a + make_interval(days => n);
    WHEN 'yy', 'yyyy', 'year' THEN RETURN a + make_interval(years => n);
    WHEN 'm', 'mm', 'month' THEN RETURN a + make_interval(months => n);
    WHEN 'hh', 'hour' THEN RETURN a + make_interval(hours => n);
    WHEN 'mi', 'n', 'minute' THEN RETURN a + make_interval(mins => n);
    WHEN 's', 'ss', 'second' THEN RETURN a + make_interval(secs => n);
    ELSE RAISE EXCEPTION '''%'' is not a recognized dateadd option.', unit;
  END CASE;
END $$;

-- A date plus a whole number of days: m_regdate+7.
CREATE OR REPLACE FUNCTION velmora_add_days(a timestamp, n integer) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a + make_interval(days => n) $$;
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '+' AND oprleft = 'timestamp'::regtype
                 AND oprright = 'integer'::regtype) THEN
    CREATE OPERATOR + (LEFTARG = timestamp, RIGHTARG = integer, FUNCTION = velmora_add_days);
  END IF;
END $$;

-- Row ids: the next number of the table's sequence when none is given; an id given explicitly
-- moves the sequence past it, so that later rows are numbered after the largest id.
CREATE OR REPLACE FUNCTION velmora_row_id() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  seq regclass := TG_ARGV[0]::regclass;
BEGIN
  IF NEW.id IS NULL THEN
    NEW.id := nextval(seq);
  ELSIF NEW.id > coalesce(pg_sequence_last_value(seq), 0) THEN
    PERFORM setval(seq, NEW.id);
  END IF;
  RETURN NEW;
END $$;
)sql";
  return text;
}

// Maps the type of a result column, given by PostgreSQL's type number, to the variant type that
// DeclaredVarType gives for the embedded schema.
VarType PostgresColumnVarType(unsigned int type_oid, int type_modifier, std::string_view column_name) {
  switch (type_oid) {
    case 16:  // boolean
    case 21:  // smallint: the schema's BIT flags (no other column is stored as smallint)
      return VarType::kBoolean;
    case 20:  // bigint
    case 23:  // integer
    case 26:  // oid
      return VarType::kLong;
    case 700:  // real
    case 701:  // double precision
      return VarType::kDouble;
    case 1700: {  // numeric
      // PostgreSQL packs a numeric's size as (precision * 65536 + scale) + 4. NUMERIC(19,4)
      // arrives as 1245192; less 4, the low 16 bits are 4, so it is currency. A negative modifier
      // means that no size is known, as for a computed value, and then the column's name decides.
      const bool four_decimals = type_modifier >= 4 && ((type_modifier - 4) & 0xffff) == 4;
      return four_decimals || (type_modifier < 0 && IsMoneyColumnName(column_name)) ? VarType::kCurrency
                                                                                      : VarType::kDouble;
    }
    case 1082:  // date
    case 1114:  // timestamp
    case 1184:  // timestamp with time zone
      return VarType::kDate;
    default:
      // Text types end here, citext among them: its type number is assigned when the extension is
      // created, so it cannot be listed as a case.
      return VarType::kString;
  }
}

}  // namespace velmora::internal
