// VbScriptTranslator: turns the declaration-and-call subset of VBScript into JavaScript for the page
// engine, keeping every statement on its own source line so that errors point at the right line.
//
//   VbScriptTranslator vb;                      // one per page: names are shared by all its files
//   std::string js = vb.TranslateCode("\r\nConst WebUserName=\"anna\"\r\n", "/home/anna/const.asp", 1);
//   // js == "\nvar WebUserName = \"anna\";\n"
//
// Subset: comments (' and Rem), Option Explicit (ignored), Const, Dim/Public/Private (with array
// bounds), ReDim [Preserve], assignments (also Set), element assignments of arrays, Session("k") = v,
// property assignments, calls with or without parentheses (also Call), expressions of literals,
// names, members, calls/indexes, & + - * / and parentheses; ":" between statements and "_"
// continuing a line. VBScript names are case-insensitive: every spelling of a name becomes the first
// spelling the page declared or assigned (Request, Response, Server, Session and Application are
// fixed). The generated code calls the helpers __vbText, __vbCat, __vbArray and __vbRedim, which
// the page engine defines.
//
// Failure: anything outside the subset throws velmora::Error kInvalidProcedureCall with the file,
// the line and "VBScript: ...". Thread-safety: one page's builder.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

class VbScriptTranslator {
 public:
  VbScriptTranslator();

  // The JavaScript statements of a <% %> block; the result has as many line ends as `code`.
  std::string TranslateCode(std::string_view code, std::string_view file, int first_line);
  // The JavaScript expression of a <%= %> block (one line).
  std::string TranslateExpression(std::string_view expression, std::string_view file, int line);

 private:
  struct Parser;
  friend struct Parser;

  // The canonical spelling of a name; registers `spelling` when the name is new.
  const std::string& Canonical(const std::string& spelling);

  std::map<std::string, std::string> names_;  // lower case -> canonical spelling
  std::set<std::string> arrays_;              // lower-case names declared as arrays
};

}  // namespace velmora
