// PageExchange: what the front process and a page worker process tell each other, as bytes.
//
//   front                                   worker
//   EncodeInstallation(installation)  ->    DecodeInstallation       (once, when the worker starts)
//                                      <-    kWorkerReady             (once, when it can take pages)
//   EncodeCall(call)                   ->    DecodeCall               (one per page)
//   DecodeReply                        <-    EncodeReply(reply)
//
// A call carries the request as the host received it, the page file, the visitor's session (its
// values, request token and login name) and, when the worker's copy is out of date, the whole
// Application. The reply carries the HTTP answer (a download's open file travels beside the bytes, see
// page_channel.h; a backup download is only a flag, the front writes its body), the session as the page left it, what the page changed in Application, and the
// lines the worker logged. Values are written with the session value format (session_values.h), so
// every value a page may keep in Session or Application comes back exactly.
//
// Failure: the decoders throw velmora::Error kTypeMismatch for bytes they did not write.
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/raw_request.h"
#include "platform/installation.h"
#include "server/http/http_answer.h"

namespace velmora {

// What a new worker says once it has loaded the installation and can take pages.
inline constexpr std::string_view kWorkerReady = "ready";

struct PageCall {
  RawRequest raw;
  std::string file;  // the page's file, as the front resolved it
  std::string session_id;
  int32_t session_number = 0;
  std::string session_values;  // WriteSessionValues text
  std::string request_token;   // "" when the session has none yet
  std::string login_name;
  std::optional<std::string> application;  // the whole Application, when the worker's copy is old
};

struct PageReply {
  HttpAnswer answer;  // without the file descriptor of a download; answer.file_length is kept
  bool has_file = false;
  bool session_abandoned = false;
  std::string session_values;
  std::string request_token;
  std::string application_set;                 // WriteSessionValues text of values set or changed
  std::vector<std::string> application_removed;  // keys removed
  std::vector<std::pair<std::string, std::string>> log_lines;  // (kind "error"/"info", text)
  uint64_t mails_sent = 0;  // by the page (mail_tally.h), for the front's metrics
  uint64_t mails_failed = 0;
};

std::string EncodeInstallation(const Installation& installation);
Installation DecodeInstallation(std::string_view bytes);

std::string EncodeCall(const PageCall& call);
PageCall DecodeCall(std::string_view bytes);

std::string EncodeReply(const PageReply& reply);
PageReply DecodeReply(std::string_view bytes);

}  // namespace velmora
