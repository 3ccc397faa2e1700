/*
 * Collects the page's output, charging written text to the memory budget when one is set, and
 * handles redirects, file answers and the choice of charset. Once the response has ended, Write,
 * Clear and Redirect return without effect.
 */
#include "platform/host/response.h"

#include "platform/component/dispatch.h"

#include <unistd.h>

namespace velmora {

void Response::Write(std::string_view text) {
  if (ended_) return;
  // Charged before the append, so a charge that throws leaves the body as it was.
  if (budget_ != nullptr) budget_->Charge(text.size());
  body_.append(text);
}

void Response::SendFile(std::string path, bool temporary) {
  body_file_ = std::move(path);
  // Dropping the old remover deletes an earlier temporary file, unless a copy of the response
  // still holds it.
  body_file_remover_.reset();
  if (temporary) {
    // The deleter runs although the pointer is null, and it holds its own copy of the path.
    body_file_remover_ = std::shared_ptr<void>(nullptr, [file = body_file_](void*) { ::unlink(file.c_str()); });
  }
}

void Response::Clear() {
  if (ended_) return;
  if (budget_ != nullptr) budget_->Release(body_.size());
  body_.clear();
}

void Response::Redirect(std::string_view url) {
  if (ended_) return;
  redirect_ = std::string(url);
  status_ = 302;
  std::string href;
  for (char c : redirect_) {
    switch (c) {
      case '&': href += "&amp;"; break;
      case '<': href += "&lt;"; break;
      case '>': href += "&gt;"; break;
      case '"': href += "&quot;"; break;
      default: href.push_back(c);
    }
  }
  body_ = "<head><title>Object moved</title></head>\r\n<body><h1>Object Moved</h1>This object may be found <a href=\"" +
          href + "\">here</a>.</body>\r\n";
  End();
}

std::string Response::EffectiveCharset() const {
  if (!charset_.empty()) return charset_;
  // The search uses a lower-case copy but the value is cut from the original, so "text/html;
  // Charset=GB2312; x" gives "GB2312".
  std::string lower = ToLowerAscii(content_type_);
  size_t pos = lower.find("charset=");
  if (pos == std::string::npos) return "";
  std::string value = content_type_.substr(pos + 8);
  size_t end = value.find_first_of("; ");
  if (end != std::string::npos) value.resize(end);
  return value;
}

}  // namespace velmora
