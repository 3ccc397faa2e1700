// CodePage: conversion between UTF-8 (used everywhere inside) and an installation's code page at the
// edges (files, responses, request fields).
//
// "GB2312" (the default) is encoded and decoded as its superset GB18030, so no character is lost;
// "UTF-8" passes text through after validation. Other names are handed to iconv as given.
//
//   CodePage cp = CodePage::FromName("GB2312");
//   std::string bytes = cp.Encode("\u2468");   // "\xA2\xE1"
//
// Failure: invalid input bytes, or a name iconv does not know, throw velmora::Error kTypeMismatch.
// Thread-safety: immutable; each conversion opens its own iconv descriptor.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

class CodePage {
 public:
  CodePage() : CodePage("GB2312") {}
  static CodePage FromName(std::string_view name) { return CodePage(name); }
  static CodePage Utf8() { return CodePage("UTF-8"); }

  const std::string& name() const { return name_; }          // as configured, e.g. "GB2312"
  const std::string& charset() const { return charset_; }    // for HTTP: "gb2312", "utf-8"
  bool IsUtf8() const { return iconv_name_ == "UTF-8"; }

  std::string Encode(std::string_view utf8) const;    // UTF-8 -> code page bytes
  std::string Decode(std::string_view bytes) const;   // code page bytes -> UTF-8

 private:
  explicit CodePage(std::string_view name);
  std::string name_;
  std::string charset_;
  std::string iconv_name_;
};

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// Appends the UTF-8 form of a code point (a valid scalar value).
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace velmora
