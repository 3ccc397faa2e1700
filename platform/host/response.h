// Response: the host's response object.
//
// The body is collected as UTF-8 text; the host encodes it in the response's charset when it sends
// it. End() and Redirect() end the response: later writes are dropped, ended() turns true, and the
// host runs no more of the page script (it checks ended() after every call the script makes into a
// component or host object). A component that ends the response returns to its caller right away.
//
// Thread-safety: one request's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/date_time.h"
#include "platform/host/memory_budget.h"

namespace velmora {

class Response {
 public:
  // The output counts against `budget` (the page's); Write throws kOutOfMemory past its limit.
  void SetBudget(MemoryBudget* budget) { budget_ = budget; }
  void Write(std::string_view text);
  // 302 to the address (sent as given, resolved by the browser), then End().
  void Redirect(std::string_view url);
  void End() { ended_ = true; }
  void Clear();
  bool ended() const { return ended_; }

  void SetContentType(std::string value) { content_type_ = std::move(value); }
  const std::string& ContentType() const { return content_type_; }
  void SetCharSet(std::string value) { charset_ = std::move(value); }
  const std::string& CharSet() const { return charset_; }
  // The charset that applies: CharSet when set, else a "charset=" inside ContentType, else "".
  std::string EffectiveCharset() const;

  void SetExpires(int minutes) { expires_minutes_ = minutes; }
  std::optional<int> Expires() const { return expires_minutes_; }
  void SetExpiresAbsolute(DateTime when) { expires_absolute_ = when; }
  std::optional<DateTime> ExpiresAbsolute() const { return expires_absolute_; }
  void SetCacheControl(std::string value) { cache_control_ = std::move(value); }
  const std::string& CacheControl() const { return cache_control_; }
  void AddHeader(std::string name, std::string value) { headers_.emplace_back(std::move(name), std::move(value)); }
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
  void AddCookie(std::string set_cookie_value) { cookies_.push_back(std::move(set_cookie_value)); }
  const std::vector<std::string>& Cookies() const { return cookies_; }

  void SetStatus(int status) { status_ = status; }
  int Status() const { return status_; }
  const std::string& RedirectLocation() const { return redirect_; }
  const std::string& Body() const { return body_; }

  // The answer's body is the file's bytes, sent as they are in place of the written text and
  // without a charset (a download). A temporary file is deleted when the last copy of the response
  // is dropped; the host opens it before that.
  void SendFile(std::string path, bool temporary);
  const std::string& BodyFile() const { return body_file_; }
  // The answer's body is the installation's backup archive, which the host writes straight to the
  // connection as it is made, outside the page and its time limit (a download of unknown length;
  // the page sets Content-Type and Content-Disposition). Nothing of it is kept on disk.
  void StreamBackup() { streams_backup_ = true; }
  bool StreamsBackup() const { return streams_backup_; }

 private:
  std::string body_;
  std::string body_file_;
  std::shared_ptr<void> body_file_remover_;
  bool streams_backup_ = false;
  MemoryBudget* budget_ = nullptr;
  bool ended_ = false;
  int status_ = 200;
  std::string redirect_;
  std::string content_type_ = "text/html";
  std::string charset_;
  std::optional<int> expires_minutes_;
  std::optional<DateTime> expires_absolute_;
  std::string cache_control_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::string> cookies_;
};

}  // namespace velmora
