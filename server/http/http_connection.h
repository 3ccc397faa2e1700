// HttpConnection: one accepted TCP connection, driven by the event loop that owns its socket. It reads a
// request until head and body have fully arrived (parsed by Beast's parser: conflicting or malformed
// Content-Length, a bad Transfer-Encoding and other malformed heads are 400, a head above
// max_header_bytes 400, a body above max_body_bytes 413), hands it to the dispatcher, and writes the
// answer when it comes back (static files with sendfile; a streamed body, body_stream.h, in chunks as
// its producer writes it, "Transfer-Encoding: chunked", or until the close for an HTTP/1.0 client). Requests that arrive pipelined are taken
// one after the other, so their answers leave in order. After an answer the connection is kept for
// the next request unless the client, the request count or a refusal closes it.
//
//   auto connection = std::make_shared<HttpConnection>(std::move(socket), context);
//   connection->Start(context.tracker.Add(connection));   // on the connection's loop
//
// Limits (see HttpLimits): one deadline at a time, on one timer: the head's overall deadline, the
// idle keep-alive wait, the body's minimum rate, the send timeout. A connection that misses its
// deadline is closed; none is running while a page runs or while a streamed body's producer is working
// on its next bytes (the send timeout counts only the client's part).
// On the HTTPS listener the connection first completes the TLS handshake (within the head's
// deadline; a client that fails it is closed without a word) and then speaks HTTP inside TLS; files
// then leave through TLS in slices instead of sendfile.
// Thread-safety: every member runs on the connection's event loop; Drain may be called from any
// thread (it posts to the loop). Page answers arrive from workers through a post to the loop.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/connection_tracker.h"
#include "server/http/http_limits.h"
#include "server/http/outgoing_answer.h"
#include "server/http/request_dispatcher.h"
#include "server/http/trusted_proxies.h"
#include "server/log/request_log.h"

namespace velmora {

// What every connection of a server shares; owned by the server and outliving its connections.
struct ConnectionContext {
  const HttpLimits& limits;
  RequestDispatcher& dispatcher;
  ConnectionTracker& tracker;
  RequestLog& log;
  Metrics* metrics = nullptr;  // counts every answer; none: nothing is counted
  // The operator's proxies whose X-Forwarded-Proto/-For count (the client's address then goes to the
  // request and the log); null: none.
  const TrustedProxies* proxies = nullptr;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // tls: the context of the HTTPS listener; null for plain HTTP.
  HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionContext& context,
                 boost::asio::ssl::context* tls = nullptr);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // id: the connection's number in the tracker, which it leaves when destroyed.
  void Start(uint64_t id);
  boost::asio::any_io_executor executor() { return socket_.get_executor(); }
  // The server stops: an idle connection closes now, a busy one after its answer.
  void Drain();

 private:
  using Clock = std::chrono::steady_clock;
  enum class State { kIdle, kHead, kBody, kBusy, kWriting, kLingering, kClosed };

  void NextRequest();
  void Handshake();
  void Read();
  template <class Buffers, class Handler>
  void WriteAll(const Buffers& buffers, Handler&& handler);
  void SendFileThroughTls();
  void OnRead(const boost::system::error_code& ec, size_t bytes);
  void Parse();
  void OnRequest();
  void Refuse(int status);
  void Answer(OutgoingAnswer answer);
  void OnHeadWritten(const boost::system::error_code& ec);
  void SendFile();
  void ReadStream();
  void OnStreamRead(const boost::system::error_code& ec, size_t bytes);
  void EndStream();
  void Finished();
  void Linger();
  void Close();
  void SetDeadline(Clock::time_point deadline);
  void WaitForDeadline();
  void OnTimer();

  boost::asio::ip::tcp::socket socket_;
  std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> tls_;  // on socket_
  std::string tls_chunk_;  // a file's slice on its way through TLS
  boost::asio::steady_timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  ConnectionContext& context_;
  uint64_t id_ = 0;
  State state_ = State::kIdle;
  bool first_request_ = true;
  bool in_flight_ = false;
  bool keep_alive_ = false;
  bool head_only_ = false;
  bool http10_ = false;
  bool linger_ = false;
  bool expect_continue_sent_ = false;
  int requests_ = 0;

  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  size_t head_bytes_ = 0;  // of the current request's head, parsed so far
  Clock::time_point head_started_;
  Clock::time_point body_started_;

  std::string remote_addr_;
  std::string client_addr_;  // the request's client as logged: the peer, or whom a trusted proxy names
  std::string local_addr_;
  int local_port_ = 0;

  // The answer being written, and what the access log says of it.
  OutgoingAnswer answer_;
  std::string wire_head_;
  std::string log_method_;
  std::string log_target_;
  uint64_t file_left_ = 0;
  off_t file_offset_ = 0;
  // A streamed body: the pipe it arrives on, the bytes read from it, the chunk's size line.
  std::optional<boost::asio::posix::stream_descriptor> stream_;
  std::vector<char> stream_buffer_;
  std::string chunk_head_;
  uint64_t streamed_ = 0;
  bool awaiting_stream_ = false;
};

}  // namespace velmora
