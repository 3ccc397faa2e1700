// OutgoingAnswer: an answer ready for the connection to frame and send: the HttpAnswer (status,
// headers, the body when it is in memory) and, for a large static file, the open file and the region
// of it that is the body.
//
//   OutgoingAnswer out = OutgoingAnswer::InMemory(std::move(page_answer));
//   out.length == out.head.body.size()
//
// `length` is the Content-Length; it differs from the bytes present for HEAD requests (no body is
// sent) and for file regions (sent with sendfile). A streamed body has no length beforehand.
// Thread-safety: a value; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "server/http/body_stream.h"
#include "server/http/http_answer.h"
#include "server/http/unique_fd.h"
#include "server/log/metrics.h"

namespace velmora {

struct OutgoingAnswer {
  HttpAnswer head;
  UniqueFd file;          // set when the body is sent from the file
  uint64_t offset = 0;    // of the bytes sent from file
  uint64_t length = 0;    // Content-Length
  BodyStream stream;      // set when the body is made while it is sent: no Content-Length, chunked
  std::string user;       // for the access log: the logged-in user's name, empty when none
  RequestKind kind = RequestKind::kRefused;  // for the metrics: what answered

  // The answer's body in memory, or the file a page handed over for download.
  static OutgoingAnswer InMemory(HttpAnswer answer) {
    OutgoingAnswer out;
    out.length = answer.body.size();
    if (answer.file) {
      out.file = std::move(answer.file);
      out.length = answer.file_length;
      answer.body.clear();
    }
    out.head = std::move(answer);
    return out;
  }
};

}  // namespace velmora
