/*
 * Cuts a page into segments in one forward scan, stopping at whichever of "<%" and "<!--" comes
 * next. ParseAsp drives the scan and tracks where to search next, where the pending literal text
 * starts, and the line of each. ParseInclude and ParseDirectiveBody read the inside of the two
 * directive forms, and AddText checks and stores the literal text between blocks. FindDirective
 * shares ParseDirectiveBody, so the directive follows the same rules before and after the page is
 * decoded. Page errors go through Fail, which throws, so a caller gets a whole AspFile or none.
 */
#include "server/pages/asp_parser.h"

#include <cctype>

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora {
namespace {

[[noreturn]] void Fail(std::string_view name, int line, const std::string& what) {
  throw Error(err::kInvalidProcedureCall, std::string(name) + ", line " + std::to_string(line) + ": " + what,
              "page");
}

// Counts the line breaks in the half-open range [from, to). Only '\n' counts, so "\r\n" is one
// break.
int CountLines(std::string_view text, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] == '\n') ++n;
  }
  return n;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipSpaces(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

bool StartsWithIgnoreCase(std::string_view s, size_t at, std::string_view word) {
  // The length test must come first: substr throws when `at` lies beyond the end.
  return at + word.size() <= s.size() && EqualsIgnoreCase(s.substr(at, word.size()), word);
}

size_t FindIgnoreCase(std::string_view s, std::string_view word, size_t from) {
  // Written as a sum because s.size() - word.size() would wrap around when the text is shorter
  // than the word.
  for (size_t i = from; i + word.size() <= s.size(); ++i) {
    if (EqualsIgnoreCase(s.substr(i, word.size()), word)) return i;
  }
  return std::string_view::npos;
}

// Parses the inside of <%@ ... %>: NAME=value pairs, values quoted or bare.
AspDirective ParseDirectiveBody(std::string_view body, std::string_view name, int line) {
  AspDirective d;
  size_t i = SkipSpaces(body, 0);
  // Each pass reads one pair and the spaces after it. A blank body skips the loop and gives an
  // empty directive.
  while (i < body.size()) {
    size_t key_start = i;
    while (i < body.size() && (std::isalnum(static_cast<unsigned char>(body[i])) || body[i] == '_')) ++i;
    std::string_view key = body.substr(key_start, i - key_start);
    i = SkipSpaces(body, i);
    // An empty key means a character that cannot start a name. Failing here also guarantees that
    // every pass moves forward.
    if (key.empty() || i >= body.size() || body[i] != '=') {
      Fail(name, line, "malformed <%@ %> directive: '" + std::string(body) + "'");
    }
    i = SkipSpaces(body, i + 1);
    std::string value;
    if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
      char quote = body[i];
      size_t end = body.find(quote, i + 1);
      if (end == std::string_view::npos) Fail(name, line, "unclosed quote in <%@ %> directive");
      value = std::string(body.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t start = i;
      while (i < body.size() && !IsSpace(body[i])) ++i;
      value = std::string(body.substr(start, i - start));
    }
    // Any other key is read and ignored, and a key given twice keeps its last value.
    if (EqualsIgnoreCase(key, "LANGUAGE")) {
      if (EqualsIgnoreCase(value, "VBScript")) {
        d.language = ScriptLanguage::kVbScript;
      } else if (EqualsIgnoreCase(value, "JScript") || EqualsIgnoreCase(value, "JavaScript") ||
                 EqualsIgnoreCase(value, "ECMAScript")) {
        d.language = ScriptLanguage::kJScript;
      } else {
        Fail(name, line, "unknown page language '" + value + "'");
      }
    } else if (EqualsIgnoreCase(key, "CODEPAGE")) {
      int number = 0;
      // At most six digits, so the value is 999999 or less and std::stoi below can neither
      // overflow nor throw.
      bool ok = !value.empty() && value.size() < 7;
      for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) ok = false;
      }
      if (ok) number = std::stoi(value);
      if (!ok) Fail(name, line, "CODEPAGE must be a number, not '" + value + "'");
      try {
        // Called only for its check. Its error knows neither file nor line, so it is caught and
        // thrown again through Fail.
        CodePageFromNumber(number);
      } catch (const Error& e) {
        Fail(name, line, e.description());
      }
      d.code_page = number;
    }
    i = SkipSpaces(body, i);
  }
  return d;
}

// At text[at] == '<' of "<!--": when this is an include directive, fills `segment` and returns the
// position after "-->"; returns npos for an ordinary comment.
size_t ParseInclude(std::string_view text, size_t at, int line, std::string_view name, AspSegment& segment) {
  size_t i = SkipSpaces(text, at + 4);
  // Decided before "-->" is looked for, so an ordinary comment that is never closed is no error.
  if (!StartsWithIgnoreCase(text, i, "#include")) return std::string_view::npos;
  size_t close = text.find("-->", i);
  if (close == std::string_view::npos) Fail(name, line, "unclosed <!--#include");
  std::string_view body = text.substr(i + 8, close - i - 8);
  size_t j = SkipSpaces(body, 0);
  // Left unset because the branch that assigns nothing ends in Fail, which does not return.
  bool is_virtual;
  if (StartsWithIgnoreCase(body, j, "file")) {
    is_virtual = false;
    j += 4;
  } else if (StartsWithIgnoreCase(body, j, "virtual")) {
    is_virtual = true;
    j += 7;
  } else {
    Fail(name, line, "malformed include: '" + std::string(text.substr(at, close + 3 - at)) + "'");
  }
  j = SkipSpaces(body, j);
  if (j >= body.size() || body[j] != '=') {
    Fail(name, line, "malformed include: '" + std::string(text.substr(at, close + 3 - at)) + "'");
  }
  j = SkipSpaces(body, j + 1);
  if (j >= body.size() || body[j] != '"') {
    Fail(name, line, "malformed include: '" + std::string(text.substr(at, close + 3 - at)) + "'");
  }
  size_t end = body.find('"', j + 1);
  // The npos test comes first, since npos + 1 would wrap to 0. The last test refuses an empty
  // path, file="".
  if (end == std::string_view::npos || SkipSpaces(body, end + 1) != body.size() || end == j + 1) {
    Fail(name, line, "malformed include: '" + std::string(text.substr(at, close + 3 - at)) + "'");
  }
  // Filled only after every check has passed.
  segment.kind = AspSegment::Kind::kInclude;
  segment.text = std::string(body.substr(j + 1, end - j - 1));
  segment.include_virtual = is_virtual;
  segment.line = line;
  return close + 3;
}

// Literal text may not hold a server-side <script> block: it would reach the browser as text.
void CheckNoServerScript(std::string_view text, std::string_view name, int first_line) {
  size_t at = 0;
  while ((at = FindIgnoreCase(text, "<script", at)) != std::string_view::npos) {
    size_t end = text.find('>', at);
    // A tag without '>' is searched to the end of this text.
    std::string_view tag = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    size_t runat = FindIgnoreCase(tag, "runat", 0);
    if (runat != std::string_view::npos && FindIgnoreCase(tag, "server", runat) != std::string_view::npos) {
      Fail(name, first_line + CountLines(text, 0, at), "<script runat=\"server\"> blocks are not supported");
    }
    at += 7;
  }
}

void AddText(AspFile& file, std::string_view text, int line, std::string_view name) {
  // Two blocks that touch have no text between them and so leave no segment.
  if (text.empty()) return;
  CheckNoServerScript(text, name, line);
  file.segments.push_back({AspSegment::Kind::kText, std::string(text), line, false});
}

}  // namespace

AspFile ParseAsp(std::string_view text, std::string_view name) {
  AspFile file;
  bool have_directive = false;
  size_t pos = 0;
  int line = 1;
  // Start of the literal text not yet stored. It stays behind `pos` when an ordinary comment is
  // passed over, which keeps that comment in the text.
  size_t text_start = 0;
  int text_line = 1;
  while (pos < text.size()) {
    size_t code = text.find("<%", pos);
    size_t comment = text.find("<!--", pos);
    // npos is the largest size_t, so min picks the marker that was found and gives npos only when
    // both are absent.
    size_t next = std::min(code, comment);
    if (next == std::string_view::npos) break;
    line += CountLines(text, pos, next);
    if (next == comment && comment < code) {
      AspSegment include;
      size_t after = ParseInclude(text, next, line, name, include);
      if (after == std::string_view::npos) {
        // Moves past "<!--" only, so blocks inside an ordinary comment are still found. Those four
        // characters hold no line break, so `line` stays right.
        pos = next + 4;
        continue;
      }
      AddText(file, text.substr(text_start, next - text_start), text_line, name);
      file.segments.push_back(include);
      // Counted after the segment took its line, so an include spanning several lines reports its
      // first.
      line += CountLines(text, next, after);
      pos = text_start = after;
      text_line = line;
      continue;
    }
    // Searching from next + 2 keeps "<%>" from closing with its own percent sign. The first "%>"
    // ends the block, even one inside a string of the code.
    size_t close = text.find("%>", next + 2);
    if (close == std::string_view::npos) Fail(name, line, "<% without a closing %>");
    AddText(file, text.substr(text_start, next - text_start), text_line, name);
    size_t body_start = next + 2;
    AspSegment::Kind kind = AspSegment::Kind::kCode;
    if (body_start < close && text[body_start] == '@') {
      // The directive may stand anywhere in the page, but only once. It adds no segment.
      if (have_directive) Fail(name, line, "a second <%@ %> directive");
      have_directive = true;
      file.directive = ParseDirectiveBody(text.substr(body_start + 1, close - body_start - 1), name, line);
    } else {
      if (body_start < close && text[body_start] == '=') {
        kind = AspSegment::Kind::kExpression;
        ++body_start;
      }
      std::string_view body = text.substr(body_start, close - body_start);
      // Only expressions must hold something; an empty code block is kept as a segment.
      if (kind == AspSegment::Kind::kExpression && SkipSpaces(body, 0) == body.size()) {
        Fail(name, line, "<%= %> without an expression");
      }
      file.segments.push_back({kind, std::string(body), line, false});
    }
    line += CountLines(text, next, close + 2);
    pos = text_start = close + 2;
    text_line = line;
  }
  // Stores what follows the last block, or the whole page when it has none. A page ending in "%>"
  // leaves an empty rest, which AddText drops.
  AddText(file, text.substr(std::min(text_start, text.size())), text_line, name);
  return file;
}

AspDirective FindDirective(std::string_view raw_bytes, std::string_view name) {
  size_t open = raw_bytes.find("<%@");
  if (open == std::string_view::npos) return {};
  size_t close = raw_bytes.find("%>", open + 3);
  int line = 1 + CountLines(raw_bytes, 0, open);
  if (close == std::string_view::npos) Fail(name, line, "<% without a closing %>");
  return ParseDirectiveBody(raw_bytes.substr(open + 3, close - open - 3), name, line);
}

CodePage CodePageFromNumber(int number) {
  switch (number) {
    case 65001:
      return CodePage::Utf8();
    case 936:
      return CodePage::FromName("GB2312");
    case 950:
      return CodePage::FromName("BIG5");
    case 932:
      return CodePage::FromName("SHIFT_JIS");
    case 949:
      return CodePage::FromName("EUC-KR");
    case 1252:
      return CodePage::FromName("WINDOWS-1252");
    case 20127:
      return CodePage::FromName("US-ASCII");
    default:
      throw Error(err::kInvalidProcedureCall, "unknown CODEPAGE " + std::to_string(number), "page");
  }
}

}  // namespace velmora
