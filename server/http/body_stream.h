// BodyStream: an answer's body that is made while it is sent: the read end of a pipe whose other end
// a producer writes, and the producer's word on whether it wrote the whole body. The connection sends
// what arrives as it arrives (chunked), and ends the answer properly only when the producer finished:
// a producer that fails midway leaves the client with a cut-off answer, never a complete-looking one.
//
//   BodyStream stream = source.StartBackup();   // a producer now writes into the pipe
//   read stream.fd until its end; then stream.finished->load() says whether the body is whole
//
// The producer sets `finished` before it closes its end of the pipe, so the reader sees the flag once
// the pipe has reached its end. When the reader closes its end first (the client left), the producer's
// next write fails and it stops.
// Thread-safety: the reader side on one thread; `finished` is atomic.
#pragma once

#include <atomic>
#include <memory>

#include "server/http/unique_fd.h"

namespace velmora {

struct BodyStream {
  UniqueFd fd;
  std::shared_ptr<const std::atomic<bool>> finished;

  explicit operator bool() const { return static_cast<bool>(fd); }
  bool complete() const { return finished && finished->load(std::memory_order_acquire); }
};

// Starts the producers of streamed bodies; owned by the server.
class BodyStreamSource {
 public:
  virtual ~BodyStreamSource() = default;
  // The installation's backup archive; throws velmora::Error when no producer can be started.
  virtual BodyStream StartBackup() = 0;
};

}  // namespace velmora
