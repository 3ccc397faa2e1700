// PageChannel: one end of the socket pair between the front process and a page worker process,
// carrying whole messages (page_exchange.h) and, beside a message, an open file descriptor.
//
//   PageChannel channel(std::move(socket));
//   channel.Send(EncodeCall(call), -1, deadline);
//   std::string bytes; UniqueFd file;
//   if (channel.Receive(bytes, &file, deadline) == PageChannel::kMessage) ...
//
// A message is its length (8 bytes) and its bytes. A deadline bounds the whole send or receive; none
// waits without end (the worker waits so for its next call). Messages above kMaxMessageBytes are
// refused (the channel reports the peer as gone), so a damaged length cannot make the reader
// allocate without bound.
// Thread-safety: one thread at a time per channel.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/unique_fd.h"

namespace velmora {

class PageChannel {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  static constexpr size_t kMaxMessageBytes = size_t{1} << 30;

  enum Result { kMessage, kClosed, kTimedOut };

  explicit PageChannel(UniqueFd socket);

  int fd() const { return socket_.get(); }

  // Sends one message with `pass` (-1: none) beside it. kMessage when all of it went out.
  Result Send(std::string_view message, int pass, Deadline deadline);
  // Receives one message; a descriptor sent beside it lands in *passed (when passed is not null).
  Result Receive(std::string& message, UniqueFd* passed, Deadline deadline);

 private:
  // Waits until the socket is ready for `events` or the deadline passes.
  Result Wait(short events, Deadline deadline) const;
  Result ReadExactly(char* data, size_t size, UniqueFd* passed, Deadline deadline);

  UniqueFd socket_;
};

}  // namespace velmora
