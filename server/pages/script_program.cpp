#include "server/pages/script_program.h"

#include "server/pages/js_literal.h"
#include "server/pages/vbscript_translator.h"

namespace velmora {
namespace {

class Builder {
 public:
  explicit Builder(ScriptProgram& program) : p_(program) {}

  // Starts emitting text of `file` at `line`: a new program line when the file changes, line breaks
  // up to `line` otherwise.
  void MoveTo(size_t file, int line) {
    if (p_.line_files.empty()) {
      Record(file, line);
    } else if (file != file_) {
      Break(file, line);
    } else {
      while (line_ < line) Break(file, line_ + 1);
    }
    file_ = file;
    line_ = line;
  }

  // Appends code; each line end in it advances the source line.
  void Code(std::string_view code) {
    for (char c : code) {
      if (c == '\n') {
        Break(file_, line_ + 1);
      } else {
        p_.text.push_back(c);
      }
    }
  }

  // Appends generated code that stands for source text holding `source_line_ends` line ends.
  void Generated(std::string_view js, int source_line_ends) {
    p_.text += js;
    for (int i = 0; i < source_line_ends; ++i) Break(file_, line_ + 1);
  }

  // A program line break that stays on the current source line.
  void SoftBreak() { Break(file_, line_); }

 private:
  void Record(size_t file, int line) {
    p_.line_files.push_back(file);
    p_.line_numbers.push_back(line);
    file_ = file;
    line_ = line;
  }
  void Break(size_t file, int line) {
    p_.text.push_back('\n');
    Record(file, line);
  }

  ScriptProgram& p_;
  size_t file_ = 0;
  int line_ = 1;
};

int LineEnds(std::string_view s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace

ScriptProgram::Line ScriptProgram::Origin(int program_line) const {
  if (program_line < 1 || static_cast<size_t>(program_line) > line_files.size()) {
    return {files.empty() ? std::string() : files[0], 0};
  }
  return {files[line_files[program_line - 1]], line_numbers[program_line - 1]};
}

ScriptProgram BuildScriptProgram(const PageSource& source) {
  ScriptProgram program;
  for (const PageSource::File& f : source.files) program.files.push_back(f.web_path);
  Builder out(program);
  VbScriptTranslator vb;
  for (const PageSource::Part& part : source.parts) {
    const PageSource::File& file = source.files[part.file];
    const AspSegment& s = part.segment;
    bool vbscript = file.language == ScriptLanguage::kVbScript;
    out.MoveTo(part.file, s.line);
    switch (s.kind) {
      case AspSegment::Kind::kText:
        out.Generated("__aspWrite(" + JsStringLiteral(s.text) + ");", LineEnds(s.text));
        break;
      case AspSegment::Kind::kCode:
        out.Code(vbscript ? vb.TranslateCode(s.text, file.web_path, s.line) : s.text);
        out.SoftBreak();
        break;
      case AspSegment::Kind::kExpression:
        if (vbscript) {
          out.Generated("__aspWrite(" + vb.TranslateExpression(s.text, file.web_path, s.line) + ");",
                        LineEnds(s.text));
        } else {
          out.Generated("__aspWrite((", 0);
          out.Code(s.text);
          out.SoftBreak();
          out.Generated("));", 0);
        }
        break;
      case AspSegment::Kind::kInclude:
        break;  // resolved by LoadPageSource
    }
  }
  if (program.line_files.empty()) {
    program.line_files.push_back(0);
    program.line_numbers.push_back(1);
  }
  return program;
}

}  // namespace velmora
