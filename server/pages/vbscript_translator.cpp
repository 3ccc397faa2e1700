/*
 * Turns a small subset of VBScript into JavaScript text and refuses the rest with an error naming
 * file, line and statement. Tokenize cuts physical lines into tokens, TranslateCode joins
 * continued lines and splits them at colons, and a Parser for each statement builds the JavaScript
 * directly by recursive descent, without a syntax tree. The translator's name and array tables
 * outlive each Parser, so code must be translated in page order: a Dim seen earlier decides how
 * later parentheses are read. The output calls __vbCat, __vbArray and __vbRedim, which must exist
 * where it runs.
 */
#include "server/pages/vbscript_translator.h"

#include <cctype>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/error.h"
#include "server/pages/js_literal.h"

namespace velmora {
namespace {

struct Token {
  enum class Kind { kName, kNumber, kString, kPunct };
  Kind kind;
  std::string text;  // name as written, number as a JavaScript literal, string value, punctuation
};

// Bytes from 0x80 up count as letters, so a name with non-ASCII characters stays one token. The
// parameter is unsigned because the ctype functions do not accept negative values.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c >= 0x80; }
bool IsNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Statement keywords outside the subset: a statement that starts with one is refused by name.
const std::set<std::string>& UnsupportedKeywords() {
  // Entries must be lower case, since callers look up lowered words. The set serves twice:
  // Statement refuses a statement starting with one of them, and VariableName refuses them as
  // variables.
  static const std::set<std::string> k = {
      "if",    "then",  "else", "elseif", "end",    "for",   "each",    "next",          "do",
      "loop",  "while", "wend", "until",  "select", "case",  "sub",     "function",      "property",
      "class", "with",  "on",   "exit",   "goto",   "erase", "execute", "executeglobal", "randomize",
      "stop",  "get",   "let",  "resume", "error",  "new",   "not",     "and",           "or",
      "mod",   "is",    "xor",  "eqv",    "imp"};
  return k;
}

// Names a VBScript page may declare but JavaScript reserves.
bool IsJsReserved(const std::string& lower) {
  // Also lists names such as undefined, NaN and arguments, which are not keywords but would clash
  // with what JavaScript gives them. They stand in lower case because the caller passes a lowered
  // name.
  static const std::set<std::string> k = {
      "break",     "case",     "catch",  "class",      "const",   "continue",  "debugger",   "default",
      "delete",    "do",       "else",   "enum",       "export",  "extends",   "false",      "finally",
      "for",       "function", "if",     "implements", "import",  "in",        "instanceof", "interface",
      "let",       "new",      "null",   "package",    "private", "protected", "public",     "return",
      "static",    "super",    "switch", "this",       "throw",   "true",      "try",        "typeof",
      "var",       "void",     "while",  "with",       "yield",   "undefined", "nan",        "infinity",
      "arguments", "eval"};
  return k.count(lower) > 0;
}

}  // namespace

// Holds one statement or one expression while it is translated. The callers fill it by position,
// so the order of the fields matters, and pos starts at zero. Each parsing method starts at pos
// and leaves it just after what it consumed; a method that returns with tokens left over relies on
// its caller to refuse them.
struct VbScriptTranslator::Parser {
  VbScriptTranslator& vb;
  std::string_view file;
  int line;
  std::string source;  // the statement's text, for messages
  std::vector<Token> tokens;
  size_t pos = 0;

  // Being noreturn, it may end a method that returns a value, as in Primary.
  [[noreturn]] void Fail(const std::string& what) const {
    throw Error(err::kInvalidProcedureCall,
                std::string(file) + ", line " + std::to_string(line) + ": VBScript: " + what, "page");
  }
  [[noreturn]] void Unsupported() const { Fail("statement not supported: '" + source + "'"); }

  bool AtEnd() const { return pos >= tokens.size(); }
  // False at the end of the tokens, so callers can test for punctuation without checking the
  // bounds first.
  bool IsPunct(std::string_view p) const {
    return !AtEnd() && tokens[pos].kind == Token::Kind::kPunct && tokens[pos].text == p;
  }
  bool IsName(std::string_view word) const {
    return !AtEnd() && tokens[pos].kind == Token::Kind::kName && EqualsIgnoreCase(tokens[pos].text, word);
  }
  void Expect(std::string_view p) {
    if (!IsPunct(p)) Fail("'" + std::string(p) + "' expected in '" + source + "'");
    ++pos;
  }
  std::string TakeName() {
    if (AtEnd() || tokens[pos].kind != Token::Kind::kName) Fail("a name expected in '" + source + "'");
    return tokens[pos++].text;
  }
  // A declared or assigned variable: its canonical spelling.
  std::string VariableName(const std::string& spelling) {
    // Checked on the lowered name, so Class and CLASS are refused alike. Only declarations and
    // plain assignments come here; a name that is merely read goes from Chain straight to
    // Canonical.
    std::string lower = ToLowerAscii(spelling);
    if (IsJsReserved(lower) || UnsupportedKeywords().count(lower)) {
      Fail("the name '" + spelling + "' cannot be used as a variable");
    }
    return vb.Canonical(spelling);
  }

  // expr := additive ('&' additive)*
  std::string Expression() {
    // Concatenation binds loosest: a & 1 + 2 becomes __vbCat(a, (1 + 2)). Comparisons are not part
    // of the grammar, so in x = a = b the second "=" is left over and the statement is refused.
    std::string left = Additive();
    while (IsPunct("&")) {
      ++pos;
      left = "__vbCat(" + left + ", " + Additive() + ")";
    }
    return left;
  }
  std::string Additive() {
    std::string left = Term();
    while (IsPunct("+") || IsPunct("-")) {
      std::string op = tokens[pos++].text;
      // The parentheses fix the grouping from left to right, whatever surrounds the result: 5 - 2
      // - 1 becomes ((5 - 2) - 1).
      left = "(" + left + " " + op + " " + Term() + ")";
    }
    return left;
  }
  std::string Term() {
    std::string left = Unary();
    while (IsPunct("*") || IsPunct("/")) {
      std::string op = tokens[pos++].text;
      left = "(" + left + " " + op + " " + Unary() + ")";
    }
    return left;
  }
  std::string Unary() {
    if (IsPunct("-")) {
      ++pos;
      // The parentheses also keep two signs apart: - -x becomes (-(-x)), where bare signs could
      // run together into JavaScript's decrement operator.
      return "(-" + Unary() + ")";
    }
    if (IsPunct("+")) {
      ++pos;
      return "(+" + Unary() + ")";
    }
    return Primary();
  }
  std::string Primary() {
    if (AtEnd()) Fail("an expression expected in '" + source + "'");
    const Token& t = tokens[pos];
    if (t.kind == Token::Kind::kNumber) {
      ++pos;
      return t.text;
    }
    if (t.kind == Token::Kind::kString) {
      ++pos;
      return JsStringLiteral(t.text);
    }
    if (IsPunct("(")) {
      ++pos;
      std::string inner = Expression();
      Expect(")");
      return "(" + inner + ")";
    }
    if (t.kind == Token::Kind::kName) {
      std::string lower = ToLowerAscii(t.text);
      // Literal words are tested before Chain, which would otherwise enter them in the name table
      // and emit them as variables in the page's spelling.
      if (lower == "true") return ++pos, "true";
      if (lower == "false") return ++pos, "false";
      if (lower == "null" || lower == "nothing") return ++pos, "null";
      if (lower == "empty") return ++pos, "undefined";
      return Chain().js;
    }
    Fail("unexpected '" + t.text + "' in '" + source + "'");
  }

  std::vector<std::string> ArgumentList() {
    Expect("(");
    std::vector<std::string> args;
    if (IsPunct(")")) {
      ++pos;
      return args;
    }
    for (;;) {
      // A missing argument, as in f(a, ), ends in Primary with an error, since Expression needs at
      // least one token it can start with.
      args.push_back(Expression());
      if (IsPunct(",")) {
        ++pos;
        continue;
      }
      Expect(")");
      return args;
    }
  }

  static std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
  }

  // The result of Chain, with enough detail for a caller to take the last element off again:
  // Statement does so for calls without parentheses, Assignment for Session and Application.
  struct ChainResult {
    std::string js;
    std::string head;                    // canonical name of the first name
    bool head_only = true;               // no member or parentheses after the name
    bool ends_in_call = false;           // last element is an argument list
    bool ends_in_member = false;         // last element is ".name"
    std::string before_last;             // js without the last element
    std::vector<std::string> last_args;  // the last argument list
    size_t last_args_pos = 0;            // token position of its "("
  };

  // name ( '.' name | '(' args ')' )*
  ChainResult Chain() {
    ChainResult r;
    // Only the first name is brought to its canonical spelling; member names stay as written,
    // since the host objects match them without regard to case.
    r.head = vb.Canonical(TakeName());
    r.js = r.head;
    // VBScript writes indexing and calling alike, so the array table decides. After Dim a(3), a(0)
    // becomes a[0]; for a name not declared as an array it stays the call a(0).
    bool head_is_array = vb.arrays_.count(ToLowerAscii(r.head)) > 0;
    bool first = true;
    for (;;) {
      if (IsPunct(".")) {
        ++pos;
        std::string member = TakeName();
        r.before_last = r.js;
        r.js += "." + member;
        r.ends_in_member = true;
        r.ends_in_call = false;
      } else if (IsPunct("(")) {
        r.last_args_pos = pos;
        std::vector<std::string> args = ArgumentList();
        r.before_last = r.js;
        // Only parentheses directly after the array's name are an index; later ones are calls, so
        // a(0)(1) becomes a[0](1).
        if (first && head_is_array) {
          if (args.size() != 1) Fail("only arrays of one dimension are supported: '" + source + "'");
          r.js += "[" + args[0] + "]";
        } else {
          r.js += "(" + Join(args) + ")";
        }
        r.last_args = std::move(args);
        r.ends_in_call = !(first && head_is_array);
        r.ends_in_member = false;
      } else {
        return r;
      }
      r.head_only = false;
      first = false;
    }
  }

  std::string Statement() {
    if (AtEnd()) return "";
    // pos is still zero here, so tokens[0] is the statement's first word.
    if (tokens[0].kind != Token::Kind::kName) Unsupported();
    std::string word = ToLowerAscii(tokens[0].text);
    if (word == "option") {
      ++pos;
      if (!IsName("explicit")) Unsupported();
      ++pos;
      // Option Explicit is accepted and yields no JavaScript.
      return Done("");
    }
    bool scoped = word == "public" || word == "private";
    if (scoped) {
      ++pos;
      // ConstStatement steps over the word Const itself, whereas DimStatement expects pos at the
      // first variable name. That is why Dim is skipped before its call below and Const is not.
      if (IsName("const")) return ConstStatement();
      return DimStatement();
    }
    if (word == "const") return ConstStatement();
    if (word == "dim") {
      ++pos;
      return DimStatement();
    }
    if (word == "redim") return ReDimStatement();
    if (word == "call") {
      ++pos;
      ChainResult c = Chain();
      // Call Foo and Call Foo(1) both end up with one argument list: Foo(); and Foo(1);.
      return Done(c.ends_in_call ? c.js + ";" : c.js + "();");
    }
    if (word == "set") {
      ++pos;
      return Assignment(Chain());
    }
    // Has to come before Chain, which takes any word as a name: a lone Randomize would otherwise
    // turn into the call Randomize().
    if (UnsupportedKeywords().count(word)) Unsupported();

    ChainResult c = Chain();
    // Tested before the argument loop, because "=" cannot start an expression and would fail
    // there.
    if (IsPunct("=")) return Assignment(c);
    if (AtEnd()) {
      if (c.ends_in_call) return c.js + ";";
      return c.js + "();";
    }
    // A call without parentheses: "Response.Write "x", y" or "Response.Write ("a") & b".
    if (c.ends_in_call) {
      // Chain has already taken the parentheses as an argument list, though they only open the
      // first argument. Going back to the "(" lets Expression read it whole: Response.Write (a) &
      // b becomes Response.Write(__vbCat((a), b));. Reading the tokens twice does no harm, as the
      // names are already in the table.
      pos = c.last_args_pos;
      c.js = c.before_last;
    }
    std::vector<std::string> args;
    for (;;) {
      args.push_back(Expression());
      if (IsPunct(",")) {
        ++pos;
        continue;
      }
      break;
    }
    return Done(c.js + "(" + Join(args) + ");");
  }

  // Ends a statement. Tokens left over mean syntax outside the subset, and dropping them silently
  // would change what the page does.
  std::string Done(std::string js) {
    if (!AtEnd()) Unsupported();
    return js;
  }

  std::string Assignment(const ChainResult& target) {
    Expect("=");
    std::string value = Expression();
    // Catches operators the grammar does not know: in x = a And b, Expression stops after a and
    // the rest is refused.
    if (!AtEnd()) Unsupported();
    std::string lower_head = ToLowerAscii(target.head);
    if (target.head_only) {
      return VariableName(target.head) + " = " + value + ";";
    }
    if (target.ends_in_member) return target.js + " = " + value + ";";
    if (target.ends_in_call) {
      // Storing a value is written as a call with one more argument: Session("k") = v becomes
      // Session("k", v);. The exact comparison works for any letter case in the page, since the
      // constructor seeds both names in this spelling.
      if (target.before_last == "Session" || target.before_last == "Application") {
        std::vector<std::string> args = target.last_args;
        args.push_back(value);
        return target.before_last + "(" + Join(args) + ");";
      }
      Fail("'" + target.before_last + "' is not an array: '" + source + "'");
    }
    return target.js + " = " + value + ";";  // element of an array
  }

  std::string ConstStatement() {
    ++pos;  // Const
    std::string out;
    for (;;) {
      // Const a = 1, b = 2 becomes var a = 1; var b = 2;, all on one line so that line numbers
      // stay in step.
      std::string name = VariableName(TakeName());
      Expect("=");
      out += "var " + name + " = " + Expression() + ";";
      if (!IsPunct(",")) break;
      ++pos;
      out += " ";
    }
    return Done(out);
  }

  std::string DimStatement() {
    std::string out;
    for (;;) {
      std::string name = VariableName(TakeName());
      if (IsPunct("(")) {
        std::vector<std::string> bounds = ArgumentList();
        if (bounds.size() > 1) Fail("only arrays of one dimension are supported: '" + source + "'");
        // Recorded in lower case, as Chain looks it up. From here on, in this statement and in
        // later code, parentheses after the name are an index.
        vb.arrays_.insert(ToLowerAscii(name));
        // Dim a() gives an empty array, Dim a(3) gives __vbArray(3); the bound is handed over as
        // written, so turning it into a length is left to that function.
        out += "var " + name + " = " + (bounds.empty() ? "[]" : "__vbArray(" + bounds[0] + ")") + ";";
      } else {
        out += "var " + name + ";";
      }
      if (!IsPunct(",")) break;
      ++pos;
      out += " ";
    }
    return Done(out);
  }

  std::string ReDimStatement() {
    ++pos;  // ReDim
    bool preserve = false;
    if (IsName("preserve")) {
      preserve = true;
      ++pos;
    }
    std::string out;
    for (;;) {
      std::string name = VariableName(TakeName());
      std::vector<std::string> bounds = ArgumentList();
      if (bounds.size() != 1) Fail("ReDim takes one bound: '" + source + "'");
      // Recorded here as well, so an array first named by a ReDim is indexed correctly without an
      // earlier Dim.
      vb.arrays_.insert(ToLowerAscii(name));
      // With Preserve the old array is read in the same statement that declares the name. That
      // works because a repeated var in JavaScript leaves the existing value in place.
      out += "var " + name + " = " +
             (preserve ? "__vbRedim(" + name + ", " + bounds[0] + ")" : "__vbArray(" + bounds[0] + ")") + ";";
      if (!IsPunct(",")) break;
      ++pos;
      out += " ";
    }
    return Done(out);
  }
};

namespace {

// Splits one physical line into tokens; stops at a comment. `continued` is set when the line ends
// with " _".
std::vector<Token> Tokenize(std::string_view text, std::string_view file, int line, bool& continued) {
  auto fail = [&](const std::string& what) {
    throw Error(err::kInvalidProcedureCall,
                std::string(file) + ", line " + std::to_string(line) + ": VBScript: " + what, "page");
  };
  std::vector<Token> tokens;
  // Cleared first, as TranslateCode passes in true to get its loop going.
  continued = false;
  bool statement_start = true;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Strings are consumed whole further down, so an apostrophe inside one never gets here.
    // Leaving the loop now also means that a "_" at the end of a comment does not continue the
    // line.
    if (c == '\'') break;
    if (c == '"') {
      std::string value;
      ++i;
      for (;;) {
        if (i >= text.size()) fail("unterminated string in '" + std::string(text) + "'");
        if (text[i] == '"') {
          // A doubled quote stands for one quote in the value: "a""b" yields a"b. The test must
          // come before the closing quote is accepted.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            value.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value.push_back(text[i++]);
      }
      tokens.push_back({Token::Kind::kString, std::move(value)});
      statement_start = false;
      continue;
    }
    if (std::isdigit(c) ||
        (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      size_t start = i;
      while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
      if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      }
      std::string number(text.substr(start, i - start));
      // The digit loop takes any number of dots, so 1.2.3 arrives here as one piece and is refused
      // instead of being split in two.
      if (number.find('.') != number.rfind('.')) fail("malformed number '" + number + "'");
      if (number[0] == '.') number = "0" + number;
      tokens.push_back({Token::Kind::kNumber, number});
      statement_start = false;
      continue;
    }
    if (c == '&' && i + 1 < text.size() && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
      size_t start = i + 2;
      i = start;
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      if (i == start) fail("malformed number in '" + std::string(text) + "'");
      if (i < text.size() && text[i] == '&') ++i;
      tokens.push_back({Token::Kind::kNumber, "0x" + std::string(text.substr(start, i - start))});
      statement_start = false;
      continue;
    }
    // A leading "_" is let in so that the two cases can be told apart: "_" alone continues the
    // line, while _x is an error. In total_ the underscore belongs to the name.
    if (IsNameStart(c) || c == '_') {
      size_t start = i;
      while (i < text.size() && IsNameChar(static_cast<unsigned char>(text[i]))) ++i;
      std::string name(text.substr(start, i - start));
      if (name == "_") {
        size_t rest = i;
        while (rest < text.size() && (text[rest] == ' ' || text[rest] == '\t' || text[rest] == '\r')) ++rest;
        if (rest < text.size() && text[rest] != '\'') fail("'_' must end the line");
        continued = true;
        break;
      }
      if (name[0] == '_') fail("a name may not begin with '_': '" + name + "'");
      // Rem opens a comment only as the first word of a statement; elsewhere, as in x.Rem, it is
      // an ordinary name.
      if (statement_start && EqualsIgnoreCase(name, "rem")) break;
      tokens.push_back({Token::Kind::kName, std::move(name)});
      statement_start = false;
      continue;
    }
    static const std::string_view kPunct = "().,&+-*/=:";
    // Operators missing from this list, such as < and >, fall through to the error below.
    if (kPunct.find(static_cast<char>(c)) != std::string_view::npos) {
      tokens.push_back({Token::Kind::kPunct, std::string(1, static_cast<char>(c))});
      // After a colon a new statement begins, so a Rem there opens a comment again.
      statement_start = c == ':';
      ++i;
      continue;
    }
    fail("unexpected character '" + std::string(1, static_cast<char>(c)) + "' in '" + std::string(text) +
         "'");
  }
  return tokens;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

VbScriptTranslator::VbScriptTranslator() {
  // Entered ahead of any page code, so that response.write in a page still becomes Response.write
  // and reaches the real object.
  for (const char* name : {"Request", "Response", "Server", "Session", "Application"}) {
    names_[ToLowerAscii(name)] = name;
  }
}

const std::string& VbScriptTranslator::Canonical(const std::string& spelling) {
  // emplace leaves an existing entry alone, so the first spelling wins: after Dim Total, both
  // total and TOTAL are written Total. JavaScript would otherwise see different variables.
  auto [it, inserted] = names_.emplace(ToLowerAscii(spelling), spelling);
  return it->second;
}

std::string VbScriptTranslator::TranslateCode(std::string_view code, std::string_view file, int first_line) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t end = code.find('\n', start);
    lines.push_back(code.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // One slot for each source line. A statement goes to the slot of its first line and its
  // continuation lines stay empty, so a line number in the JavaScript matches the one in the page.
  std::vector<std::string> out(lines.size());
  for (size_t i = 0; i < lines.size();) {
    size_t first = i;
    std::vector<Token> tokens;
    std::string source;
    bool continued = true;
    while (continued) {
      // Reached when the last line of the block ends in "_"; the error names the line where the
      // statement began.
      if (i >= lines.size()) {
        throw Error(err::kInvalidProcedureCall,
                    std::string(file) + ", line " + std::to_string(first_line + static_cast<int>(first)) +
                        ": VBScript: a continued line ('_') with no line after it",
                    "page");
      }
      std::vector<Token> part = Tokenize(lines[i], file, first_line + static_cast<int>(i), continued);
      tokens.insert(tokens.end(), part.begin(), part.end());
      source += (source.empty() ? "" : " ") + Trim(lines[i]);
      ++i;
    }
    std::string js;
    size_t begin = 0;
    // Runs one step past the last token so that the statement after the final colon, or the only
    // one, is translated too. Colons inside strings do not split, being part of a string token.
    for (size_t t = 0; t <= tokens.size(); ++t) {
      if (t < tokens.size() && !(tokens[t].kind == Token::Kind::kPunct && tokens[t].text == ":")) continue;
      Parser parser{*this, file, first_line + static_cast<int>(first), source,
                    std::vector<Token>(tokens.begin() + begin, tokens.begin() + t)};
      std::string statement = parser.Statement();
      if (!statement.empty()) js += (js.empty() ? "" : " ") + statement;
      begin = t + 1;
    }
    out[first] = std::move(js);
  }
  std::string result;
  for (size_t i = 0; i < out.size(); ++i) result += (i ? "\n" : "") + out[i];
  return result;
}

std::string VbScriptTranslator::TranslateExpression(std::string_view expression, std::string_view file,
                                                    int line) {
  bool continued = false;
  std::vector<Token> tokens;
  size_t start = 0;
  for (;;) {
    size_t end = expression.find('\n', start);
    std::string_view part =
        expression.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A line break inside an expression counts as a space, with or without "_", so continued is
    // not looked at. Errors in any part name the same line.
    std::vector<Token> t = Tokenize(part, file, line, continued);
    tokens.insert(tokens.end(), t.begin(), t.end());
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  Parser parser{*this, file, line, Trim(expression), std::move(tokens)};
  std::string js = parser.Expression();
  // Refuses what follows a complete expression, such as a second value. An empty expression has
  // already failed in Primary.
  if (!parser.AtEnd()) parser.Unsupported();
  return js;
}

}  // namespace velmora
