/*
 * Runs std::wregex over UTF-8 text by widening pattern and text to code points and mapping the
 * results back. Execute, Test and Replace each compile the current pattern anew, so a changed
 * property takes effect at the next call. Execute reports byte offsets to C++ callers; Invoke
 * converts them to UTF-16 units for scripts. Library exceptions are turned into Error, with one
 * code for a malformed pattern and another for a match that cannot finish.
 */
#include "platform/reg_exp.h"

#include <regex>

#include "platform/code_page.h"
#include "platform/dispatch_collection.h"
#include "platform/error.h"

namespace velmora {
namespace {

// With a 16-bit wchar_t, characters above U+FFFF would not fit in the single element Widen gives
// them.
static_assert(sizeof(wchar_t) == 4, "matching works on whole code points");

constexpr const char* kSource = "RegExp";

// The text as code points, with the byte offset of each (and one past the end), so that matches on
// characters map back to the UTF-8 text.
struct WideText {
  std::wstring chars;
  std::vector<size_t> byte_offsets;
};

// The validity check must come first: the loop trusts each lead byte and reads its continuation
// bytes without checking the end. The what argument names the offending input in the error.
WideText Widen(std::string_view s, const char* what) {
  if (!IsValidUtf8(s)) throw Error(err::kTypeMismatch, std::string(what) + " is not valid UTF-8", kSource);
  WideText out;
  out.chars.reserve(s.size());
  out.byte_offsets.reserve(s.size() + 1);
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The shift leaves only the lead byte's payload bits. For E4 B8 AD, len is 3 and the mask
    // 0x0F, giving 4; the next two bytes make it 0x138 and then 0x4E2D.
    uint32_t cp = len == 1 ? c : (c & (0x7F >> len));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.byte_offsets.push_back(i);
    out.chars.push_back(static_cast<wchar_t>(cp));
    i += len;
  }
  // The extra entry lets a match that ends at the end of the text, or an empty one found there,
  // look up its end offset.
  out.byte_offsets.push_back(s.size());
  return out;
}

std::string Narrow(std::wstring_view w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t wc : w) AppendUtf8(out, static_cast<char32_t>(wc));
  return out;
}

std::wregex Compile(const std::string& pattern, bool ignore_case) {
  const WideText wide = Widen(pattern, "The pattern");
  auto flags = std::regex_constants::ECMAScript;
  if (ignore_case) flags |= std::regex_constants::icase;
  try {
    return std::wregex(wide.chars, flags);
  } catch (const std::regex_error& e) {
    throw Error(err::kRegExpSyntax, "Syntax error in regular expression \"" + pattern + "\": " + e.what(),
                kSource);
  }
}

[[noreturn]] void MatchFailed(const std::regex_error& e) {
  throw Error(err::kInvalidProcedureCall, std::string("The regular expression could not finish: ") + e.what(),
              kSource);
}

// Index in UTF-16 units (as script strings count) of a byte offset of the UTF-8 text.
int64_t ScriptIndex(std::string_view text, size_t byte_offset) {
  int64_t units = 0;
  for (size_t i = 0; i < byte_offset && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Counts lead bytes only. A lead from 0xF0 up starts a character beyond U+FFFF, which takes
    // two UTF-16 units: one three-byte, one ASCII and one four-byte character give 1 + 1 + 2 = 4.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Holds its own copies of the results, so a script can keep a match after the searched text is
// gone.
class MatchObject : public Dispatch {
 public:
  MatchObject(std::string value, int64_t first_index, int64_t length)
      : value_(std::move(value)), first_index_(first_index), length_(length) {}
  std::string_view TypeName() const override { return "Match"; }
  Variant Invoke(std::string_view name, Args&) override { return GetProperty(name); }
  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "Value")) return Variant(value_);
    if (EqualsIgnoreCase(name, "FirstIndex")) return Variant::FromInt64(first_index_);
    if (EqualsIgnoreCase(name, "Length")) return Variant::FromInt64(length_);
    ThrowUnknown(name);
  }

 private:
  std::string value_;
  int64_t first_index_;
  int64_t length_;
};

}  // namespace

std::vector<RegExpMatch> RegExp::Execute(std::string_view text) const {
  const std::wregex re = Compile(pattern_, ignore_case_);
  const WideText wide = Widen(text, "The text");
  std::vector<RegExpMatch> matches;
  try {
    // The iterator refers to both re and wide.chars, so both must stay alive and unchanged during
    // the loop.
    for (auto it = std::wsregex_iterator(wide.chars.begin(), wide.chars.end(), re);
         it != std::wsregex_iterator(); ++it) {
      // Positions count code points. If a three-byte character precedes a matched "b", the
      // position is 1 and byte_offsets is {0, 3, 4}, so the value is bytes 3 to 4 of the original
      // text.
      const size_t begin = static_cast<size_t>(it->position(0));
      const size_t end = begin + static_cast<size_t>(it->length(0));
      const size_t byte_begin = wide.byte_offsets[begin];
      matches.push_back(
          {std::string(text.substr(byte_begin, wide.byte_offsets[end] - byte_begin)), byte_begin});
      if (!global_) break;
    }
  } catch (const std::regex_error& e) {
    MatchFailed(e);
  }
  return matches;
}

// Finds a match anywhere in the text, not just one covering all of it; Global has no effect here.
bool RegExp::Test(std::string_view text) const {
  const std::wregex re = Compile(pattern_, ignore_case_);
  const WideText wide = Widen(text, "The text");
  try {
    return std::regex_search(wide.chars, re);
  } catch (const std::regex_error& e) {
    MatchFailed(e);
  }
}

std::string RegExp::Replace(std::string_view text, std::string_view replacement) const {
  const std::wregex re = Compile(pattern_, ignore_case_);
  const WideText wide = Widen(text, "The text");
  const WideText format = Widen(replacement, "The replacement");
  auto flags = std::regex_constants::format_default;
  if (!global_) flags |= std::regex_constants::format_first_only;
  try {
    // Text outside the matches is copied through, so the result is the whole text, narrowed back
    // to UTF-8.
    return Narrow(std::regex_replace(wide.chars, re, format.chars, flags));
  } catch (const std::regex_error& e) {
    MatchFailed(e);
  }
}

Variant RegExp::Invoke(std::string_view name, Args& args) {
  if (EqualsIgnoreCase(name, "Execute")) {
    const std::string text = Arg(args, 0).ToText();
    auto collection = std::make_shared<DispatchCollection>("MatchCollection");
    for (RegExpMatch& match : Execute(text)) {
      const int64_t first = ScriptIndex(text, match.first_index);
      // The length is the difference of two script indexes, since value.size() counts bytes. It
      // must be computed before the next line moves the value away.
      const int64_t length = ScriptIndex(text, match.first_index + match.value.size()) - first;
      collection->Add(std::make_shared<MatchObject>(std::move(match.value), first, length));
    }
    return Variant(std::shared_ptr<Dispatch>(std::move(collection)));
  }
  if (EqualsIgnoreCase(name, "Test")) return Variant(Test(Arg(args, 0).ToText()));
  if (EqualsIgnoreCase(name, "Replace"))
    return Variant(Replace(Arg(args, 0).ToText(), Arg(args, 1).ToText()));
  // Other names are tried as properties, so a property can also be read through a call, and an
  // unknown name fails there.
  return GetProperty(name);
}

Variant RegExp::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Pattern")) return Variant(pattern_);
  if (EqualsIgnoreCase(name, "IgnoreCase")) return Variant(ignore_case_);
  if (EqualsIgnoreCase(name, "Global")) return Variant(global_);
  ThrowUnknown(name);
}

// Nothing is compiled here, so a malformed pattern is accepted now and throws at the next Execute,
// Test or Replace.
void RegExp::SetProperty(std::string_view name, const Variant& value) {
  if (EqualsIgnoreCase(name, "Pattern")) {
    pattern_ = value.ToText();
  } else if (EqualsIgnoreCase(name, "IgnoreCase")) {
    ignore_case_ = value.ToBool();
  } else if (EqualsIgnoreCase(name, "Global")) {
    global_ = value.ToBool();
  } else {
    ThrowUnknown(name);
  }
}

}  // namespace velmora
