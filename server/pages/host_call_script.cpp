#include "server/pages/host_call_script.h"

#include <chrono>
#include <exception>
#include <memory>

#include "platform/code_page.h"
#include "platform/error.h"
#include "server/pages/host_objects.h"

namespace velmora {
namespace {

bool IdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
bool IdentifierPart(char c) { return IdentifierStart(c) || (c >= '0' && c <= '9'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A reader of the statements a HostCallScript accepts; every Read* returns false when the text is
// not of that shape.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Skips blanks, line breaks and semicolons; true when one of the latter two was among them.
  bool SkipSeparators() {
    bool separated = false;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        separated = true;
      } else if (c == ';') {
        separated = true;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++pos_;
    }
    return separated;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  int line() const { return line_; }

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool Read(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool ReadIdentifier(std::string_view* out) {
    SkipBlanks();
    size_t start = pos_;
    if (pos_ >= text_.size() || !IdentifierStart(text_[pos_])) return false;
    while (pos_ < text_.size() && IdentifierPart(text_[pos_])) ++pos_;
    *out = text_.substr(start, pos_ - start);
    return true;
  }
  // A string literal in double or single quotes, decoded to UTF-8.
  bool ReadString(std::string* out) {
    SkipBlanks();
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return false;
    const char quote = text_[pos_++];
    out->clear();
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == quote) return IsValidUtf8(*out) && !HasLineSeparator(*out);
      if (c == '\n' || c == '\r') return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\'':
        case '\\':
          out->push_back(e);
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'x':
        case 'u': {
          const size_t digits = e == 'x' ? 2 : 4;
          if (pos_ + digits > text_.size()) return false;
          unsigned cp = 0;
          for (size_t i = 0; i < digits; ++i) {
            int d = HexDigit(text_[pos_ + i]);
            if (d < 0) return false;
            cp = cp * 16 + static_cast<unsigned>(d);
          }
          pos_ += digits;
          if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // halves of a pair: left to the engine
          AppendUtf8(*out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

 private:
  // U+2028 and U+2029 end a line: written raw inside a literal they are the engine's syntax error.
  static bool HasLineSeparator(const std::string& s) {
    return s.find("\xE2\x80\xA8") != std::string::npos || s.find("\xE2\x80\xA9") != std::string::npos;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

bool ReadArguments(Reader& in, std::vector<std::string>* args) {
  if (!in.Read('(')) return false;
  if (in.Read(')')) return true;
  do {
    std::string arg;
    if (!in.ReadString(&arg)) return false;
    args->push_back(std::move(arg));
  } while (in.Read(','));
  return in.Read(')');
}

bool ReadCall(Reader& in, HostCallScript::Call* call) {
  call->line = in.line();
  std::string_view name;
  if (!in.ReadIdentifier(&name)) return false;
  if (name == "__aspWrite") {
    call->target = HostCallScript::Target::kLiteralText;
    return ReadArguments(in, &call->args) && call->args.size() == 1;
  }
  if (name == "Server") {
    call->target = HostCallScript::Target::kServer;
  } else if (name == "Response") {
    call->target = HostCallScript::Target::kResponse;
  } else {
    return false;
  }
  std::string_view member;
  if (!in.Read('.') || !in.ReadIdentifier(&member)) return false;
  // Members that are methods only: the engine would find no property of the name and call it.
  const bool known = call->target == HostCallScript::Target::kServer ? EqualsIgnoreCase(member, "CreateObject")
                                                                     : EqualsIgnoreCase(member, "Write");
  if (!known) return false;
  call->member = std::string(member);
  return ReadArguments(in, &call->args);
}

// Line 0: the page without a line, as the engine names a page stopped at its time limit.
[[noreturn]] void Fail(const ScriptProgram& program, int line, int32_t number, const std::string& message) {
  ScriptProgram::Line origin = program.Origin(line);
  std::string where = origin.file + (origin.line > 0 ? ", line " + std::to_string(origin.line) : "") + ": ";
  throw Error(number, where + message, "page script");
}

}  // namespace

std::optional<HostCallScript> ParseHostCallScript(std::string_view program_text) {
  HostCallScript script;
  Reader in(program_text);
  bool separated = true;
  while (true) {
    separated = in.SkipSeparators() || separated;
    if (in.AtEnd()) break;
    if (!separated) return std::nullopt;
    HostCallScript::Call call;
    if (!ReadCall(in, &call)) return std::nullopt;
    script.calls.push_back(std::move(call));
    separated = false;
  }
  return script;
}

void RunHostCallScript(const HostCallScript& script, const ScriptProgram& program, Page& page,
                       PagePolicy* policy, const ScriptLimits& limits) {
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  page.server().SetDeadline(deadline);  // database waits end with the page's time
  page.budget().SetLimit(limits.memory_bytes);
  HostObjects host(page, policy);
  std::vector<Variant> results;  // what the calls returned lives as long as the page's script
  for (const HostCallScript::Call& call : script.calls) {
    if (page.response().ended()) return;
    if (std::chrono::steady_clock::now() > deadline) {
      Fail(program, 0, kPageScriptError, TimeLimitMessage(limits.time));
    }
    int32_t number = kPageScriptError;
    std::string message;
    try {
      if (call.target == HostCallScript::Target::kLiteralText) {
        page.response().Write(call.args[0]);
        continue;
      }
      Args args;
      for (const std::string& text : call.args) args.emplace_back(text);
      Dispatch& object = call.target == HostCallScript::Target::kServer ? *host.server : *host.response;
      results.push_back(object.Invoke(call.member, args));
      continue;
    } catch (const Error& e) {
      number = e.number();
      message = e.description();
    } catch (const std::exception& e) {
      message = e.what();
    }
    // As the engine words an uncaught error of a host object: its description and number, or the
    // bare "Error" of an error without a description.
    message = message.empty() ? "Error" : message + " (error " + std::to_string(number) + ")";
    if (std::chrono::steady_clock::now() > deadline) {
      Fail(program, 0, kPageScriptError, TimeLimitMessage(limits.time));
    }
    Fail(program, call.line, number, message);
  }
}

}  // namespace velmora
