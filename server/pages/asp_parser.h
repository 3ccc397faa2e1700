// AspParser: splits the text of one page file into its parts: literal text, code blocks
// (<% ... %>), expressions (<%= ... %>), include directives (<!--#include file|virtual="..."-->) and
// the file's own <%@ ... %> directive. Includes are not resolved here (see page_source.h).
//
//   AspFile f = ParseAsp("<%@ LANGUAGE=\"JScript\" %>Hi <%= name %>", "/x.asp");
//   f.directive.language == ScriptLanguage::kJScript;
//   f.segments: {kText "Hi ", line 1}, {kExpression " name ", line 1}
//
// Failure: an unclosed <% or <!--#include, a malformed include or directive, a second directive, an
// unknown LANGUAGE or CODEPAGE, or a <script runat="server"> block throws velmora::Error
// kInvalidProcedureCall whose description names the file and the line.
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace velmora {

enum class ScriptLanguage { kVbScript, kJScript };

struct AspSegment {
  enum class Kind { kText, kCode, kExpression, kInclude };
  Kind kind = Kind::kText;
  // kText: the literal text; kCode/kExpression: the code between the brackets; kInclude: the path
  // as written in the directive.
  std::string text;
  int line = 1;                  // line of the first character of `text` (of the directive for kInclude)
  bool include_virtual = false;  // kInclude: virtual="..." rather than file="..."

  bool operator==(const AspSegment&) const = default;
};

struct AspDirective {
  std::optional<ScriptLanguage> language;
  std::optional<int> code_page;  // the number as written, e.g. 65001 or 936
};

struct AspFile {
  AspDirective directive;
  std::vector<AspSegment> segments;  // in file order; empty texts are left out
};

// `name` names the file in error messages (its web path).
AspFile ParseAsp(std::string_view text, std::string_view name);

// The directive part of a page's raw bytes, without parsing the rest (used to learn the code page
// before decoding the file). Returns an empty directive when the file has none.
AspDirective FindDirective(std::string_view raw_bytes, std::string_view name);

// The code page of a CODEPAGE number: 65001 UTF-8, 936 GB2312, 950 Big5, 932 Shift_JIS, 949 EUC-KR,
// 1252 Windows-1252, 20127 US-ASCII. Throws velmora::Error kInvalidProcedureCall for another number.
CodePage CodePageFromNumber(int number);

}  // namespace velmora
