/*
 * Splits a form-data body into text fields and uploaded files in one forward pass over views of
 * the body. Parse takes the boundary from the Content-Type, moves from delimiter to delimiter and
 * hands each part's head to ParsePartHead, which reads the disposition line through
 * ParseHeaderValue. Malformed input leaves through Refuse as an Error, so a caller of Parse gets
 * the whole result or none.
 */
#include "platform/host/multipart_body.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora {
namespace {

[[noreturn]] void Refuse(const std::string& why) {
  throw Error(err::kTypeMismatch, "multipart body refused: " + why);
}

// A space is accepted here; MultipartBoundary itself rejects one at the end.
bool IsBoundaryChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A header value "main; a=1; b="x;y"" as its main value and its parameters (names in lower case).
// A quoted value ends at the next quote that no backslash escapes; a backslash before a quote or a
// backslash is dropped, any other backslash is kept (browsers send Windows paths unescaped).
struct HeaderValue {
  std::string main;
  std::vector<std::pair<std::string, std::string>> params;

  // Names were lower-cased while parsing, so pass `name` in lower case. The pointer is valid only
  // as long as this HeaderValue.
  const std::string* Param(std::string_view name) const {
    for (const auto& [n, v] : params) {
      if (n == name) return &v;
    }
    return nullptr;
  }
};

HeaderValue ParseHeaderValue(std::string_view text) {
  HeaderValue out;
  size_t i = text.find(';');
  out.main = ToLowerAscii(std::string(Trim(text.substr(0, i))));
  // At the top of each round i stands on a ';', or is npos once no parameter follows.
  while (i != std::string_view::npos && i < text.size()) {
    ++i;  // past ';'
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    // No '=' before the next ';' means a segment without a value. A blank one is skipped, so
    // "form-data;" parses with no parameters, while "form-data; x" is refused.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      if (!Trim(text.substr(i, semi == std::string_view::npos ? std::string_view::npos : semi - i)).empty())
        Refuse("a header parameter without a value");
      i = semi;
      continue;
    }
    std::string name = ToLowerAscii(std::string(Trim(text.substr(i, eq - i))));
    i = eq + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i];
        // With this rule "C:\tmp\a.txt" keeps both backslashes, while "a\"b" yields a"b and does
        // not end at the inner quote.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
          value.push_back(text[i + 1]);
          i += 2;
          continue;
        }
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
        value.push_back(c);
        ++i;
      }
      if (!closed) Refuse("an unclosed quoted header parameter");
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i < text.size() && text[i] != ';') Refuse("text after a quoted header parameter");
    } else {
      size_t end = text.find(';', i);
      value = std::string(Trim(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
      i = end;
    }
    // Param returns the first match, so a repeated name would otherwise have its second value
    // silently ignored.
    for (const auto& [n, v] : out.params) {
      if (n == name) Refuse("the header parameter '" + name + "' given twice");
    }
    out.params.emplace_back(std::move(name), std::move(value));
    if (i != std::string_view::npos && i >= text.size()) break;
  }
  return out;
}

// Runs on the bytes as sent, before decoding, so the limit counts bytes and not characters. The
// loop variable is unsigned because bytes from 0x80 up could be negative as plain char and would
// then be taken for control characters.
void RequirePlainName(std::string_view name, const MultipartLimits& limits, const char* what) {
  if (name.size() > limits.max_name_bytes) Refuse(std::string(what) + " longer than the limit");
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) Refuse(std::string(what) + " with a control character");
  }
}

// The browser's file name without any folder part: what follows the last "/" or "\".
std::string LastPathPart(std::string name) {
  // "C:\tmp\a.txt" becomes "a.txt". A name that ends in a slash becomes empty, and Parse then
  // drops the part like a file input left empty.
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

struct PartHead {
  std::string field;
  std::optional<std::string> file_name;  // present for a file part (possibly empty)
  std::string content_type;
};

// Header lines other than Content-Disposition and Content-Type must still be well formed but are
// otherwise ignored.
PartHead ParsePartHead(std::string_view head, const CodePage& code_page, const MultipartLimits& limits) {
  PartHead part;
  bool disposition_seen = false;
  size_t pos = 0;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    // The head is passed without its final line break, so after the last line this steps beyond
    // head.size() and ends the loop.
    pos = end + 2;
    if (line.empty()) continue;
    if (line.front() == ' ' || line.front() == '\t') Refuse("a folded part header line");
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) Refuse("a part header line without a colon");
    std::string name = ToLowerAscii(std::string(Trim(line.substr(0, colon))));
    std::string_view value = Trim(line.substr(colon + 1));
    if (value.find('\0') != std::string_view::npos) Refuse("a NUL in a part header");
    if (name == "content-disposition") {
      if (disposition_seen) Refuse("two Content-Disposition lines in one part");
      disposition_seen = true;
      HeaderValue v = ParseHeaderValue(value);
      if (v.main != "form-data") Refuse("a part that is not form-data");
      const std::string* field = v.Param("name");
      if (!field || field->empty()) Refuse("a part without a field name");
      RequirePlainName(*field, limits, "a field name");
      part.field = code_page.Decode(*field);
      if (const std::string* file = v.Param("filename")) {
        RequirePlainName(*file, limits, "a file name");
        // Decode first, cut afterwards: in some double-byte code pages the byte of a backslash can
        // be the second half of a character, and cutting the raw bytes there would split it.
        part.file_name = LastPathPart(code_page.Decode(*file));
      }
    } else if (name == "content-type") {
      // An overlong content type is cut to the name limit, not refused.
      part.content_type = std::string(value.substr(0, std::min<size_t>(value.size(), limits.max_name_bytes)));
    }
  }
  if (!disposition_seen) Refuse("a part without Content-Disposition");
  return part;
}

}  // namespace

// A header that cannot be parsed counts as having no boundary: the Error is caught here, and Parse
// raises its own when it gets nullopt.
std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  HeaderValue v;
  try {
    v = ParseHeaderValue(content_type);
  } catch (const Error&) {
    return std::nullopt;
  }
  if (v.main != "multipart/form-data") return std::nullopt;
  const std::string* b = v.Param("boundary");
  if (!b || b->empty() || b->size() > 70 || b->back() == ' ') return std::nullopt;
  for (char c : *b) {
    if (!IsBoundaryChar(c)) return std::nullopt;
  }
  return *b;
}

MultipartBody MultipartBody::Parse(std::string_view body, std::string_view content_type, const CodePage& code_page,
                                   const MultipartLimits& limits) {
  std::optional<std::string> boundary = MultipartBoundary(content_type);
  if (!boundary) Refuse("no valid boundary in the Content-Type");
  // Every delimiter but a first one at the very start follows a line break.
  const std::string delimiter = "\r\n--" + *boundary;
  // Built once and used for every search. It holds iterators into `delimiter`, so that string must
  // stay alive and unchanged while find_from is in use.
  const std::boyer_moore_horspool_searcher find_delimiter(delimiter.begin(), delimiter.end());
  auto find_from = [&](size_t from) -> size_t {
    auto it = std::search(body.begin() + static_cast<std::ptrdiff_t>(from), body.end(), find_delimiter);
    return it == body.end() ? std::string_view::npos : static_cast<size_t>(it - body.begin());
  };

  MultipartBody out;
  size_t pos;
  // A delimiter at the very start has no line break before it, so the comparison leaves out the
  // first two bytes. With boundary "abc" the delimiter is 7 bytes long, and a body starting with
  // "--abc" gives pos 5.
  if (body.substr(0, delimiter.size() - 2) == std::string_view(delimiter).substr(2)) {
    pos = delimiter.size() - 2;
  } else {
    size_t first = find_from(0);
    if (first == std::string_view::npos) Refuse("no delimiter in the body");
    pos = first + delimiter.size();
  }
  size_t parts = 0;
  // pos never exceeds body.size() in this loop, because it only moves past bytes that were found;
  // the substr calls rely on that, as they throw beyond the end.
  for (;;) {
    // Just past a delimiter: "--" closes the body, otherwise optional blanks and a line break.
    if (body.substr(pos, 2) == "--") return out;
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    // This also refuses a line that merely starts with the delimiter, such as "--abcd" when the
    // boundary is "abc".
    if (body.substr(pos, 2) != "\r\n") Refuse(pos >= body.size() ? "the body ends after a delimiter"
                                                                 : "text after a delimiter");
    pos += 2;
    // Counted before the part is read, so file inputs left empty use up the limit too.
    if (++parts > limits.max_parts) Refuse("more parts than allowed");

    // Without this check the search below would run on to a blank line further into the body and
    // take content for header lines.
    if (body.substr(pos, 2) == "\r\n") Refuse("a part without a head");
    size_t head_end = body.find("\r\n\r\n", pos);
    // When no blank line follows, the whole rest of the body counts as head, so a long rest is
    // reported as over the limit and a short one as a body that ends too early.
    size_t head_size = head_end == std::string_view::npos ? body.size() - pos : head_end - pos;
    if (head_size > limits.max_part_head_bytes) Refuse("a part's head longer than the limit");
    if (head_end == std::string_view::npos) Refuse("the body ends inside a part's head");
    std::string_view head = body.substr(pos, head_end - pos);
    // A head that holds the delimiter means the blank line belonged to a later part.
    if (head.find(std::string_view(delimiter).substr(2)) != std::string_view::npos) Refuse("a part without a head");
    PartHead part = ParsePartHead(head, code_page, limits);
    pos = head_end + 4;

    // The line break before a delimiter belongs to the delimiter and not to the content. For an
    // empty field it comes right after the blank line, so next equals pos and content is empty.
    size_t next = find_from(pos);
    if (next == std::string_view::npos) Refuse("the body ends inside a part");
    std::string_view content = body.substr(pos, next - pos);
    // Moved on before the part is stored, so the `continue` for an empty file name already starts
    // at the next delimiter.
    pos = next + delimiter.size();

    if (part.file_name) {
      if (part.file_name->empty()) continue;  // a file input left empty
      // The bytes are copied undecoded, so the result does not depend on `body` staying alive;
      // only text fields go through the code page.
      out.files.push_back(UploadedFile{std::move(part.field), std::move(*part.file_name),
                                       std::move(part.content_type), std::string(content)});
    } else {
      out.fields.Add(std::move(part.field), code_page.Decode(content));
    }
  }
}

}  // namespace velmora
