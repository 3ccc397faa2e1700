/*
 * Prepares text for generated pages and scripts, with a separate escaping function for each place
 * a value can land: a VBScript string, ASP page text, a JavaScript string or a one-line comment.
 * The functions do not call on one another for escaping, so the caller must pick the one that fits
 * the target. They work byte by byte, which suits UTF-8 because ASCII bytes never occur inside a
 * longer sequence.
 */
#include "generator/generator_text.h"

namespace velmora::generator {

std::string TrimSpaces(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

std::string TrimmedText(const Variant& value) { return TrimSpaces(value.TextOrEmpty()); }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty search text would match at every position without moving on, and the loop would never
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Scanning resumes after the match in the source, so inserted text is not searched again:
    // replacing "aa" by "a" in "aaa" gives "aa".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string VbsStringText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\r' || c == '\n') continue;
    if (c == '"') out.push_back('"');
    // Line ends are dropped first, so "%\n>" cannot join into "%>" unseen.
    if (c == '>' && !out.empty() && out.back() == '%') out.append("\" & \"");
    out.push_back(c);
  }
  return out;
}

std::string AspPageText(std::string_view value) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  std::string out;
  out.reserve(value.size());
  // Finds the first character that is not white space, so that "  %x" is treated like "%x" and
  // becomes "  &#37;x".
  size_t start = 0;
  while (start < value.size() && is_space(value[start])) ++start;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // The page text before the value may end in "<", which this character would complete to a
    // script opening.
    if (i == start && c == '%') {
      out.append("&#37;");
      continue;
    }
    if (i == start && c == '#') {
      out.append("&#35;");
      continue;
    }
    if (c == '<') {
      std::string_view rest = value.substr(i + 1);
      bool opens_script = !rest.empty() && rest[0] == '%';
      bool opens_include = false;
      if (rest.substr(0, 3) == "!--") {
        size_t j = 3;
        while (j < rest.size() && is_space(rest[j])) ++j;
        // White space before the "#" is skipped, so "<!--  #x" is escaped while "<!-- note" stays
        // as it is.
        opens_include = j == rest.size() || rest[j] == '#';  // at the end: "#" may follow in the page
      }
      // A value ending in "<", "<!" or "<!-" could be completed by whatever text follows it.
      bool at_end = rest.empty() || rest == "!" || rest == "!-";
      if (opens_script || opens_include || at_end) {
        // Only the "<" is replaced; the characters after it are copied by the next rounds.
        out.append("&lt;");
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

bool IsAspPageName(std::string_view file) {
  if (file.size() < 4) return false;
  std::string_view ext = file.substr(file.size() - 4);
  return ext[0] == '.' && (ext[1] == 'a' || ext[1] == 'A') && (ext[2] == 's' || ext[2] == 'S') &&
         (ext[3] == 'p' || ext[3] == 'P');
}

std::string JsStringText(std::string_view value, char quote) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Only the framing quote is escaped; with a single quote as frame, double quotes pass
    // unchanged.
    if (c == '\\' || c == quote) {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\n') {
      out.append("\\n");
    } else if (value.substr(i, 3) == "\xE2\x80\xA8" || value.substr(i, 3) == "\xE2\x80\xA9") {
      // U+2028 and U+2029 end a line inside a script string as well.
      out.append(value[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      // Skips two of the three bytes of the sequence; the loop's own step skips the other.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A line break would end the script comment and leave the rest to run as code. Nothing replaces
// the break, so "a\r\nb" becomes "ab".
std::string OneLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace velmora::generator
