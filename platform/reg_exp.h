// RegExp: the regular-expression object: IgnoreCase, Global, Pattern and Execute, which returns the
// matches in text order (all of them when Global, else the first).
//
//   RegExp re; re.SetIgnoreCase(true); re.SetGlobal(true); re.SetPattern("strSQLServer=\"\\S*\"");
//   for (const RegExpMatch& m : re.Execute(text)) use(m.value);
//
// Patterns use the ECMAScript syntax and match characters (not bytes) of the UTF-8 text; IgnoreCase
// folds ASCII letters. Failure: a malformed pattern throws velmora::Error kRegExpSyntax; text or
// pattern that is not valid UTF-8 throws kTypeMismatch; a match too complex to finish throws
// kInvalidProcedureCall. Thread-safety: one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/component/dispatch.h"

namespace velmora {

struct RegExpMatch {
  std::string value;
  size_t first_index = 0;  // byte offset in the text
};

// For page scripts, Execute gives a collection (Count, Item(i) from 0) of match objects with the
// properties Value, FirstIndex (in characters, as scripts count) and Length.

class RegExp : public Dispatch {
 public:
  void SetPattern(std::string pattern) { pattern_ = std::move(pattern); }
  void SetIgnoreCase(bool on) { ignore_case_ = on; }
  void SetGlobal(bool on) { global_ = on; }
  std::vector<RegExpMatch> Execute(std::string_view text) const;
  bool Test(std::string_view text) const;
  // Replaces the matches (all when Global, else the first); "$1", "$&" and "$$" in the replacement.
  std::string Replace(std::string_view text, std::string_view replacement) const;

  // For page scripts: Execute, Test, Replace; Pattern, IgnoreCase, Global.
  std::string_view TypeName() const override { return "RegExp"; }
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;
  void SetProperty(std::string_view name, const Variant& value) override;

 private:
  std::string pattern_;
  bool ignore_case_ = false;
  bool global_ = false;
};

}  // namespace velmora
