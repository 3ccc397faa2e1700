#include "server/http/closed_site_answer.h"

#include <cstdint>
#include <string>

namespace velmora {
namespace {

// "网站已关闭" (the site is closed), "该网站已关闭，请与网站管理员联系。" (this site is closed,
// please contact the site's administrator), "原因：" (reason), "联系方式：" (contact), as the
// site-closed include of the members' folder writes them.
constexpr const char* kTitle = "&#32593;&#31449;&#24050;&#20851;&#38381;";
constexpr const char* kNotice =
    "&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;&#65292;&#35831;&#19982;&#32593;&#31449;&#31649;&#29702;"
    "&#21592;&#32852;&#31995;&#12290;";
constexpr const char* kReasonLabel = "&#21407;&#22240;&#65306;";
constexpr const char* kContactLabel = "&#32852;&#31995;&#26041;&#24335;&#65306;";

// UTF-8 text as HTML text in character references: letters, digits, spaces and harmless punctuation
// as they are, everything else (markup characters, every character outside ASCII) as "&#N;". Bytes
// that are not UTF-8 become U+FFFD.
std::string AsReferences(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
    }
    if (length > 1) {
      bool valid = i + length <= text.size();
      uint32_t value = lead & (0x7F >> length);
      for (size_t k = 1; valid && k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        valid = (next & 0xC0) == 0x80;
        value = (value << 6) | (next & 0x3F);
      }
      if (valid) {
        code = value;
      } else {
        length = 1;
      }
    }
    i += length;
    const bool plain = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') ||
                       std::string_view(" .,:;@+-_()/!?#%=*").find(static_cast<char>(code)) != std::string_view::npos;
    if (code < 0x80 && plain) {
      out += static_cast<char>(code);
    } else if (code < 0x20 || code == 0x7F) {
      out += ' ';
    } else {
      out += "&#" + std::to_string(code) + ";";
    }
  }
  return out;
}

}  // namespace

HttpAnswer ClosedSiteAnswer(std::string_view reason, std::string_view contact) {
  HttpAnswer answer;
  answer.status = 503;
  answer.Set("Retry-After", std::to_string(kClosedSiteRetrySeconds));
  answer.Set("Cache-Control", "no-store");
  answer.Set("Content-Type", "text/html; charset=utf-8");
  std::string body = std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + kTitle +
                     "</title></head>\n<body><div style=\"margin:3em;text-align:center\">"
                     "<p id=\"site-closed\">" + kNotice + "</p>\n";
  if (!reason.empty()) body += std::string("<p id=\"closed-reason\">") + kReasonLabel + AsReferences(reason) + "</p>\n";
  if (!contact.empty()) {
    body += std::string("<p id=\"closed-contact\">") + kContactLabel + AsReferences(contact) + "</p>\n";
  }
  body += "</div></body></html>\n";
  answer.body = std::move(body);
  return answer;
}

}  // namespace velmora
