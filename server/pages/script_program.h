// ScriptProgram: the JavaScript text that runs a page (its files' code, translated VBScript and
// the literal text as writes, in page order) with a map from each program line back to the file and
// line it came from.
//
//   ScriptProgram p = BuildScriptProgram(LoadPageSource(root, file, cp));
//   p.Origin(12)  ->  {"/inc/top.asp", 3}
//
// Literal text and <%= %> become calls of __aspWrite(value). A code block is followed by a line
// break, so that "<% if (x) %>text" writes the text only when x holds, as the text is the statement
// after the if. VBScript files go through VbScriptTranslator (one per program, so every VBScript file
// of the page shares one table of name spellings).
//
// Failure: VBScript outside the subset throws velmora::Error naming the file and line.
// Thread-safety: a value.
#pragma once

#include <string>
#include <vector>

#include "server/pages/page_source.h"

namespace velmora {

struct ScriptProgram {
  struct Line {
    std::string file;  // web path
    int line = 0;      // 1-based line in that file
  };

  std::string text;
  std::vector<size_t> line_files;  // per program line (0-based): index into files
  std::vector<int> line_numbers;   // per program line (0-based): line in that file
  std::vector<std::string> files;

  // The origin of a program line (1-based); {files[0], 0} for a line outside the program.
  Line Origin(int program_line) const;
};

ScriptProgram BuildScriptProgram(const PageSource& source);

}  // namespace velmora
