#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace velmora {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Alias {
  const char* name;     // configured name, lower case
  const char* iconv;    // what iconv converts with
  const char* charset;  // what HTTP announces
};

// Names of the Chinese code pages are all served by GB18030, the superset that maps every Unicode
// character, so text written in "GB2312" never loses a character the narrower table lacks.
constexpr Alias kAliases[] = {
    {"gb2312", "GB18030", "gb2312"},    {"gbk", "GB18030", "gbk"},          {"gb18030", "GB18030", "gb18030"},
    {"cp936", "GB18030", "gbk"},        {"936", "GB18030", "gb2312"},       {"x-gbk", "GB18030", "gbk"},
    {"utf-8", "UTF-8", "utf-8"},        {"utf8", "UTF-8", "utf-8"},         {"65001", "UTF-8", "utf-8"},
    {"big5", "BIG5", "big5"},           {"950", "CP950", "big5"},           {"932", "CP932", "shift_jis"},
    {"949", "CP949", "ks_c_5601-1987"}, {"1252", "CP1252", "windows-1252"}, {"20127", "ASCII", "us-ascii"},
};

// Opening an iconv descriptor sets the conversion up anew, which costs more than converting most
// of the short texts a page has: each thread keeps the descriptors it has used, a few per
// conversion, and lends them out again, reset to their initial state.
struct KeptDescriptors {
  static constexpr size_t kMax = 8;
  std::vector<std::pair<std::string, iconv_t>> idle;  // by "to<newline>from"
  ~KeptDescriptors();
};

// Set once the thread's kept descriptors are gone (a conversion in a destructor that runs after
// them at the thread's end closes its descriptor instead).
thread_local bool descriptors_gone = false;

KeptDescriptors::~KeptDescriptors() {
  for (auto& [conversion, cd] : idle) iconv_close(cd);
  descriptors_gone = true;
}

KeptDescriptors* ThreadDescriptors() {
  if (descriptors_gone) return nullptr;
  thread_local KeptDescriptors kept;
  return &kept;
}

// A descriptor lent for one conversion; it goes back to the thread's kept ones (or is closed).
class IconvHandle {
 public:
  IconvHandle(std::string conversion, iconv_t cd) : conversion_(std::move(conversion)), cd_(cd) {}
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  ~IconvHandle() {
    KeptDescriptors* kept = ThreadDescriptors();
    if (kept != nullptr && kept->idle.size() < KeptDescriptors::kMax) {
      kept->idle.emplace_back(std::move(conversion_), cd_);
    } else {
      iconv_close(cd_);
    }
  }
  void* get() const { return cd_; }

 private:
  std::string conversion_;
  iconv_t cd_;
};

IconvHandle OpenIconv(const std::string& to, const std::string& from, const std::string& display_name) {
  std::string conversion = to + "\n" + from;
  if (KeptDescriptors* kept = ThreadDescriptors()) {
    for (auto it = kept->idle.begin(); it != kept->idle.end(); ++it) {
      if (it->first != conversion) continue;
      iconv_t cd = it->second;
      kept->idle.erase(it);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
      return IconvHandle(std::move(conversion), cd);
    }
  }
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw Error(err::kTypeMismatch, "Unknown code page \"" + display_name + "\"", "CodePage");
  }
  return IconvHandle(std::move(conversion), cd);
}

std::string HexByte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// Decodes the UTF-8 sequence at s[pos] (already validated) for error messages.
std::string CodePointAt(std::string_view s, size_t pos) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
  for (int i = 1; i <= extra && pos + i < s.size(); ++i) cp = (cp << 6) | (s[pos + i] & 0x3F);
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", cp);
  return buf;
}

// Runs one whole conversion. On a byte sequence the target cannot take, throws with the offset.
std::string Convert(const IconvHandle& handle, std::string_view input, bool encoding,
                    const std::string& code_page_name) {
  iconv_t cd = static_cast<iconv_t>(handle.get());
  std::string out(input.size() * 2 + 16, '\0');
  char* in_ptr = const_cast<char*>(input.data());
  size_t in_left = input.size();
  size_t out_used = 0;
  // One step of iconv into the free part of out; grows out when it is full. False on a hard error.
  auto step = [&](bool flush) {
    while (true) {
      char* out_ptr = out.data() + out_used;
      size_t out_left = out.size() - out_used;
      const size_t rc = flush ? iconv(cd, nullptr, nullptr, &out_ptr, &out_left)
                              : iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
      out_used = out.size() - out_left;
      if (rc != static_cast<size_t>(-1)) return true;
      if (errno != E2BIG) return false;
      out.resize(out.size() * 2);
    }
  };
  if (step(/*flush=*/false) && step(/*flush=*/true)) {
    out.resize(out_used);
    return out;
  }
  const int error = errno;
  const size_t offset = input.size() - in_left;
  if (encoding) {
    if (error == EILSEQ) {
      throw Error(err::kTypeMismatch,
                  "The character " + CodePointAt(input, offset) + " at byte " + std::to_string(offset) +
                      " cannot be written in code page " + code_page_name,
                  "CodePage");
    }
    throw Error(err::kTypeMismatch, "Text cannot be converted to code page " + code_page_name, "CodePage");
  }
  if (error == EILSEQ || error == EINVAL) {
    std::string what = error == EINVAL ? "Incomplete character" : "Invalid byte";
    if (offset < input.size()) what += " 0x" + HexByte(static_cast<unsigned char>(input[offset]));
    throw Error(err::kTypeMismatch,
                what + " at byte " + std::to_string(offset) + " of text in code page " + code_page_name,
                "CodePage");
  }
  throw Error(err::kTypeMismatch, "Text cannot be read in code page " + code_page_name, "CodePage");
}

// Offset of the first byte that breaks UTF-8, or npos.
size_t FirstInvalidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t min;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return i;
    }
    if (i + len > n) return i;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return std::string_view::npos;
}

void RequireUtf8(std::string_view s, const char* what) {
  const size_t bad = FirstInvalidUtf8(s);
  if (bad != std::string_view::npos) {
    throw Error(err::kTypeMismatch,
                std::string(what) + ": invalid UTF-8 byte 0x" + HexByte(static_cast<unsigned char>(s[bad])) +
                    " at byte " + std::to_string(bad),
                "CodePage");
  }
}

// Browsers send the text of a GB2312 page in Windows code page 936, where the single byte 0x80 is
// the euro sign; GB18030 has no such single byte and writes the sign as 0xA2 0xE3. A 0x80 that
// begins a character becomes that pair; one that trails a lead byte is part of its character.
std::string WithEuroSignOf936(std::string_view bytes) {
  if (bytes.find('\x80') == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = 1;
    if (c == 0x80) {
      out += "\xA2\xE3";
      ++i;
      continue;
    }
    if (c >= 0x81 && c <= 0xFE && i + 1 < bytes.size()) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
      length = (next >= 0x30 && next <= 0x39) ? 4 : 2;
    }
    length = std::min(length, bytes.size() - i);
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

CodePage::CodePage(std::string_view name) : name_(name) {
  const std::string lower = Lower(name);
  for (const Alias& alias : kAliases) {
    if (lower == alias.name) {
      iconv_name_ = alias.iconv;
      charset_ = alias.charset;
      return;
    }
  }
  if (lower.empty()) throw Error(err::kTypeMismatch, "Empty code page name", "CodePage");
  iconv_name_ = std::string(name);
  charset_ = lower;
  // Refuse a name iconv cannot use now rather than at the first conversion.
  OpenIconv("UTF-8", iconv_name_, name_);
}

std::string CodePage::Encode(std::string_view utf8) const {
  RequireUtf8(utf8, "Text to encode is not valid");
  if (IsUtf8()) return std::string(utf8);
  IconvHandle handle = OpenIconv(iconv_name_, "UTF-8", name_);
  return Convert(handle, utf8, /*encoding=*/true, name_);
}

std::string CodePage::Decode(std::string_view bytes) const {
  if (IsUtf8()) {
    RequireUtf8(bytes, "Text in code page UTF-8 is not valid");
    return std::string(bytes);
  }
  IconvHandle handle = OpenIconv("UTF-8", iconv_name_, name_);
  if (iconv_name_ == "GB18030") {
    std::string input = WithEuroSignOf936(bytes);
    return Convert(handle, input, /*encoding=*/false, name_);
  }
  return Convert(handle, bytes, /*encoding=*/false, name_);
}

bool IsValidUtf8(std::string_view s) { return FirstInvalidUtf8(s) == std::string_view::npos; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace velmora
