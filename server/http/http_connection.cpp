#include "server/http/http_connection.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

#include "server/http/error_page.h"
#include "server/http/http_date.h"
#include "server/http/request_framing.h"

namespace velmora {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

constexpr size_t kReadChunk = 16 * 1024;
// A large file leaves in slices, so that one fast reader cannot keep its loop from the others.
constexpr size_t kSendfileSlice = 4 << 20;
// After a refusal the rest of the request is read and dropped for this long, so that the client
// sees the answer instead of a reset.
constexpr std::chrono::seconds kLingerTime{5};
constexpr std::chrono::seconds kTlsCloseWait{2};

std::string_view View(boost::beast::string_view s) { return std::string_view(s.data(), s.size()); }

// The Date header's value, made once a second per loop thread.
const std::string& DateNow() {
  // Being thread_local, the cache needs no lock, and the returned reference stays good until the
  // same thread calls again. The initial 0 makes the first call fill the text.
  thread_local std::time_t made = 0;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != made) {
    made = now;
    text = FormatHttpDate(now);
  }
  return text;
}

int StatusFor(const error_code& ec) {
  if (ec == http::error::body_limit) return 413;
  return 400;  // the head is malformed or too large
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 could
    // be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, ConnectionContext& context, asio::ssl::context* tls)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), context_(context) {
  if (tls != nullptr) tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(socket_, *tls);
}

template <class Buffers, class Handler>
void HttpConnection::WriteAll(const Buffers& buffers, Handler&& handler) {
  if (tls_) {
    asio::async_write(*tls_, buffers, std::forward<Handler>(handler));
  } else {
    asio::async_write(socket_, buffers, std::forward<Handler>(handler));
  }
}

HttpConnection::~HttpConnection() {
  // Close has normally given the request back already; this covers a connection destroyed without
  // it, as when a stopped loop drops its handlers.
  if (in_flight_) context_.tracker.EndRequest();
  // Tracker ids begin at 1, so 0 means Start never ran.
  if (id_ != 0) context_.tracker.Remove(id_);
}

void HttpConnection::Start(uint64_t id) {
  id_ = id;
  error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  socket_.native_non_blocking(true, ec);
  auto remote = socket_.remote_endpoint(ec);
  if (!ec) remote_addr_ = remote.address().to_string();
  auto local = socket_.local_endpoint(ec);
  if (!ec) {
    local_addr_ = local.address().to_string();
    local_port_ = local.port();
  }
  deadline_ = Clock::now() + context_.limits.header_timeout;
  WaitForDeadline();
  if (tls_) {
    Handshake();
    return;
  }
  NextRequest();
}

void HttpConnection::Handshake() {
  state_ = State::kHead;
  tls_->async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](const error_code& ec) {
    if (self->state_ == State::kClosed) return;
    if (ec) {
      // An old protocol, no common suite, or no TLS at all: nothing to answer.
      self->Close();
      return;
    }
    self->NextRequest();
  });
}

void HttpConnection::Drain() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    if (self->state_ == State::kIdle || self->state_ == State::kHead) {
      self->Close();
    } else {
      // OnRequest computes keep_alive_ anew for a request whose body is still arriving, so the
      // tracker must already be draining for that connection to close as well.
      self->keep_alive_ = false;
    }
  });
}

void HttpConnection::NextRequest() {
  // A Beast parser handles one message, so each request gets a new one. buffer_ is kept, since it
  // may already hold the start of the next request.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(context_.limits.max_header_bytes));
  parser_->body_limit(context_.limits.max_body_bytes);
  expect_continue_sent_ = false;
  head_bytes_ = 0;
  if (buffer_.size() > 0) {
    // The next request arrived pipelined behind the last one.
    state_ = State::kHead;
    head_started_ = Clock::now();
    SetDeadline(head_started_ + context_.limits.header_timeout);
    Parse();
    return;
  }
  if (context_.tracker.draining()) {
    Close();
    return;
  }
  state_ = State::kIdle;
  if (!first_request_) SetDeadline(Clock::now() + context_.limits.keep_alive_timeout);
  Read();
}

void HttpConnection::Read() {
  auto handler = [self = shared_from_this()](const error_code& ec, size_t bytes) { self->OnRead(ec, bytes); };
  if (tls_) {
    tls_->async_read_some(buffer_.prepare(kReadChunk), std::move(handler));
  } else {
    socket_.async_read_some(buffer_.prepare(kReadChunk), std::move(handler));
  }
}

void HttpConnection::OnRead(const error_code& ec, size_t bytes) {
  if (state_ == State::kClosed) return;
  if (ec) {
    Close();
    return;
  }
  buffer_.commit(bytes);
  if (state_ == State::kLingering) {
    buffer_.consume(buffer_.size());
    Read();
    return;
  }
  // The first bytes after an idle wait start the head's clock; later reads of the same head do not
  // move it, so trickling bytes gains no time.
  if (state_ == State::kIdle) {
    state_ = State::kHead;
    head_started_ = Clock::now();
    SetDeadline(head_started_ + context_.limits.header_timeout);
  }
  Parse();
}

void HttpConnection::Parse() {
  auto& parser = *parser_;
  while (buffer_.size() > 0 && !parser.is_done()) {
    error_code ec;
    const bool in_head = !parser.is_header_done();
    if (in_head) {
      // The parser counts its limit from where each call starts; the head's limit counts from its start.
      const size_t max = context_.limits.max_header_bytes;
      if (head_bytes_ >= max) {
        Refuse(400);
        return;
      }
      parser.header_limit(static_cast<std::uint32_t>(max - head_bytes_));
    }
    size_t used = parser.put(buffer_.data(), ec);
    buffer_.consume(used);
    if (in_head) head_bytes_ += used;
    if (ec == http::error::need_more) {
      // The head is still incomplete; what has arrived of it may already be too much.
      if (in_head && head_bytes_ + buffer_.size() >= context_.limits.max_header_bytes) {
        Refuse(400);
        return;
      }
      break;
    }
    if (ec) {
      Refuse(StatusFor(ec));
      return;
    }
    if (state_ == State::kHead && parser.is_header_done()) {
      if (int status = RequestFramingRefusal(parser.get()); status != 0) {
        Refuse(status);
        return;
      }
      // The parser's own reading of the codings must agree: otherwise the body's end is unknown.
      if (parser.get().count(http::field::transfer_encoding) != 0 && !parser.chunked()) {
        Refuse(400);
        return;
      }
      state_ = State::kBody;
      body_started_ = Clock::now();
    }
    if (used == 0) break;
  }
  if (parser.is_done()) {
    OnRequest();
    return;
  }
  if (state_ == State::kBody) {
    uint64_t received = parser.get().body().size();
    auto allowed = std::chrono::seconds(received / std::max<uint64_t>(1, context_.limits.body_min_bytes_per_second));
    SetDeadline(body_started_ + context_.limits.body_grace + allowed);
    const auto& head = parser.get();
    if (!expect_continue_sent_ && head.version() >= 11 && SameName(View(head[http::field::expect]), "100-continue")) {
      expect_continue_sent_ = true;
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      WriteAll(asio::buffer(kContinue), [self = shared_from_this()](const error_code& ec, size_t) {
        if (self->state_ == State::kClosed) return;
        if (ec) {
          self->Close();
          return;
        }
        self->Read();
      });
      return;
    }
  }
  Read();
}

void HttpConnection::OnRequest() {
  state_ = State::kBusy;
  first_request_ = false;
  in_flight_ = true;
  context_.tracker.BeginRequest();

  auto request = std::make_shared<IncomingRequest>();
  request->message = parser_->release();
  request->remote_addr = remote_addr_;
  request->local_addr = local_addr_;
  request->local_port = local_port_;
  request->secure = tls_ != nullptr;
  if (context_.proxies) context_.proxies->Apply(*request);
  client_addr_ = request->remote_addr;
  log_method_ = std::string(View(request->message.method_string()));
  log_target_ = std::string(View(request->message.target()));
  keep_alive_ = request->message.keep_alive() && !context_.tracker.draining() &&
                ++requests_ < context_.limits.keep_alive_max_requests;
  head_only_ = request->message.method() == http::verb::head;
  http10_ = request->message.version() < 11;

  auto done = [self = shared_from_this()](OutgoingAnswer answer) {
    auto executor = self->socket_.get_executor();
    asio::post(executor, [self = std::move(self), answer = std::move(answer)]() mutable {
      self->Answer(std::move(answer));
    });
  };
  std::optional<OutgoingAnswer> now;
  try {
    now = context_.dispatcher.Dispatch(std::move(request), std::move(done));
  } catch (const std::exception& e) {
    // Nothing may escape into the loop: the request fails alone.
    context_.log.Error(log_method_ + " " + log_target_ + ": " + e.what());
    HttpAnswer failed;
    SetErrorPage(failed, 500);
    now = OutgoingAnswer::InMemory(std::move(failed));
  }
  if (now) Answer(std::move(*now));
}

void HttpConnection::Refuse(int status) {
  const auto& head = parser_->get();
  // Before the head is complete there is no whole method or target to log, so both become "-".
  log_method_ = parser_->is_header_done() ? std::string(View(head.method_string())) : "-";
  log_target_ = parser_->is_header_done() ? std::string(View(head.target())) : "-";
  keep_alive_ = false;
  linger_ = true;
  // These two may still hold values from an earlier request on this connection.
  head_only_ = false;
  http10_ = false;
  in_flight_ = true;
  // Counted like a normal request, so that the EndRequest in Finished or Close has its match.
  context_.tracker.BeginRequest();
  state_ = State::kBusy;
  HttpAnswer answer;
  SetErrorPage(answer, status);
  Answer(OutgoingAnswer::InMemory(std::move(answer)));
}

void HttpConnection::Answer(OutgoingAnswer answer) {
  if (state_ == State::kClosed) return;
  answer_ = std::move(answer);
  if (head_only_) {
    answer_.head.body.clear();
    answer_.file.Reset();
    answer_.stream = BodyStream();
  }
  const bool streamed = static_cast<bool>(answer_.stream);
  // An HTTP/1.0 client knows no chunks: the streamed body ends with the connection.
  if (streamed && http10_) keep_alive_ = false;
  const int status = answer_.head.status;
  std::string& out = wire_head_;
  out.clear();
  out.reserve(256);
  out.append("HTTP/1.1 ").append(std::to_string(status)).append(" ");
  boost::beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
  out.append(reason.data(), reason.size()).append("\r\n");
  out.append("Date: ").append(DateNow()).append("\r\n");
  for (const auto& [name, value] : answer_.head.headers) out.append(name).append(": ").append(value).append("\r\n");
  if (streamed) {
    if (!http10_) out.append("Transfer-Encoding: chunked\r\n");
  } else if (status != 304 && status != 204 && status >= 200) {
    out.append("Content-Length: ").append(std::to_string(answer_.length)).append("\r\n");
  }
  if (!keep_alive_) {
    out.append("Connection: close\r\n");
  } else if (http10_) {
    out.append("Connection: keep-alive\r\n");  // an HTTP/1.0 client closes otherwise
  }
  out.append("\r\n");

  file_offset_ = static_cast<off_t>(answer_.offset);
  file_left_ = answer_.file ? answer_.length : 0;
  state_ = State::kWriting;
  SetDeadline(Clock::now() + context_.limits.send_timeout);
  std::array<asio::const_buffer, 2> buffers = {asio::buffer(wire_head_), asio::buffer(answer_.head.body)};
  WriteAll(buffers, [self = shared_from_this()](const error_code& ec, size_t) { self->OnHeadWritten(ec); });
}

void HttpConnection::OnHeadWritten(const error_code& ec) {
  if (state_ == State::kClosed) return;
  if (ec) {
    Close();
    return;
  }
  if (file_left_ > 0) {
    SendFile();
    return;
  }
  if (answer_.stream) {
    error_code assign_ec;
    stream_.emplace(socket_.get_executor());
    stream_->assign(answer_.stream.fd.get(), assign_ec);
    if (assign_ec) {
      stream_.reset();
      Close();
      return;
    }
    static_cast<void>(answer_.stream.fd.Release());  // the descriptor object owns it now
    streamed_ = 0;
    stream_buffer_.resize(kReadChunk * 4);
    ReadStream();
    return;
  }
  Finished();
}

void HttpConnection::ReadStream() {
  awaiting_stream_ = true;
  stream_->async_read_some(asio::buffer(stream_buffer_), [self = shared_from_this()](const error_code& ec, size_t n) {
    self->OnStreamRead(ec, n);
  });
}

void HttpConnection::OnStreamRead(const error_code& ec, size_t bytes) {
  if (state_ == State::kClosed) return;
  awaiting_stream_ = false;
  if (ec == asio::error::eof) {
    EndStream();
    return;
  }
  if (ec) {
    context_.log.Error(log_method_ + " " + log_target_ + ": the streamed answer could not be read: " + ec.message());
    Close();
    return;
  }
  deadline_ = Clock::now() + context_.limits.send_timeout;
  static const std::string kLineEnd = "\r\n";
  std::array<asio::const_buffer, 3> buffers = {asio::buffer(chunk_head_, 0), asio::buffer(stream_buffer_.data(), bytes),
                                               asio::buffer(kLineEnd, 0)};
  if (!http10_) {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes);
    chunk_head_ = size;
    buffers[0] = asio::buffer(chunk_head_);
    buffers[2] = asio::buffer(kLineEnd);
  }
  asio::async_write(socket_, buffers, [self = shared_from_this(), bytes](const error_code& write_ec, size_t) {
    if (self->state_ == State::kClosed) return;
    if (write_ec) {
      self->Close();  // the client left: the pipe closes and its producer stops
      return;
    }
    self->streamed_ += bytes;
    self->ReadStream();
  });
}

void HttpConnection::EndStream() {
  stream_.reset();
  answer_.length = streamed_;
  if (!answer_.stream.complete()) {
    // The producer stopped before the end (it logged why): the client must not take the cut-off
    // body for a whole one, so the answer ends without its last chunk.
    context_.log.Error(log_method_ + " " + log_target_ + ": the streamed answer was cut off after " +
                       std::to_string(streamed_) + " bytes");
    Close();
    return;
  }
  if (http10_) {
    Finished();
    return;
  }
  static const std::string kLastChunk = "0\r\n\r\n";
  asio::async_write(socket_, asio::buffer(kLastChunk), [self = shared_from_this()](const error_code& ec, size_t) {
    if (self->state_ == State::kClosed) return;
    if (ec) {
      self->Close();
      return;
    }
    self->Finished();
  });
}

void HttpConnection::SendFile() {
  if (state_ == State::kClosed) return;
  if (tls_) {
    SendFileThroughTls();
    return;
  }
  size_t sent_now = 0;
  while (file_left_ > 0) {
    if (sent_now >= kSendfileSlice) {
      asio::post(socket_.get_executor(), [self = shared_from_this()] { self->SendFile(); });
      return;
    }
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(file_left_, kSendfileSlice));
    ssize_t n = ::sendfile(socket_.native_handle(), answer_.file.get(), &file_offset_, chunk);
    if (n > 0) {
      file_left_ -= static_cast<uint64_t>(n);
      sent_now += static_cast<size_t>(n);
      deadline_ = Clock::now() + context_.limits.send_timeout;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      socket_.async_wait(asio::ip::tcp::socket::wait_write, [self = shared_from_this()](const error_code& ec) {
        if (self->state_ == State::kClosed) return;
        if (ec) {
          self->Close();
          return;
        }
        self->SendFile();
      });
      return;
    }
    // A write error, or the file shrank under us: the answer cannot be completed.
    Close();
    return;
  }
  Finished();
}

void HttpConnection::SendFileThroughTls() {
  if (file_left_ == 0) {
    tls_chunk_ = std::string();
    Finished();
    return;
  }
  constexpr size_t kTlsSlice = 64 * 1024;
  tls_chunk_.resize(static_cast<size_t>(std::min<uint64_t>(file_left_, kTlsSlice)));
  ssize_t n = ::pread(answer_.file.get(), tls_chunk_.data(), tls_chunk_.size(), file_offset_);
  if (n <= 0) {
    Close();  // the file shrank under us or cannot be read: the answer cannot be completed
    return;
  }
  tls_chunk_.resize(static_cast<size_t>(n));
  file_offset_ += n;
  file_left_ -= static_cast<uint64_t>(n);
  WriteAll(asio::buffer(tls_chunk_), [self = shared_from_this()](const error_code& ec, size_t) {
    if (self->state_ == State::kClosed) return;
    if (ec) {
      self->Close();
      return;
    }
    self->deadline_ = Clock::now() + self->context_.limits.send_timeout;
    self->SendFileThroughTls();
  });
}

void HttpConnection::Finished() {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - head_started_).count();
  context_.log.Request({client_addr_.empty() ? remote_addr_ : client_addr_, log_method_, log_target_, answer_.head.status,
                        head_only_ ? 0 : answer_.length, micros, answer_.user});
  if (context_.metrics != nullptr) {
    context_.metrics->CountRequest(answer_.head.status, answer_.kind);
    if (answer_.kind == RequestKind::kPage) context_.metrics->ObservePageTime(std::chrono::microseconds(micros));
  }
  if (in_flight_) {
    in_flight_ = false;
    context_.tracker.EndRequest();
  }
  answer_ = OutgoingAnswer();
  client_addr_.clear();
  if (linger_) {
    Linger();
    return;
  }
  if (!keep_alive_) {
    if (tls_) {
      // close_notify tells the client that the answer is complete, and keeps its session resumable;
      // the client's own close_notify is waited for briefly.
      state_ = State::kWriting;
      SetDeadline(Clock::now() + kTlsCloseWait);
      tls_->async_shutdown([self = shared_from_this()](const error_code&) { self->Close(); });
      return;
    }
    error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    Close();
    return;
  }
  NextRequest();
}

void HttpConnection::Linger() {
  state_ = State::kLingering;
  error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  buffer_.consume(buffer_.size());
  // Set once and not renewed by the reads that follow, so a client that keeps sending is still cut
  // off.
  SetDeadline(Clock::now() + kLingerTime);
  Read();
}

void HttpConnection::Close() {
  if (state_ == State::kClosed) return;
  state_ = State::kClosed;
  error_code ec;
  socket_.close(ec);
  stream_.reset();
  timer_.cancel();
  if (in_flight_) {
    in_flight_ = false;
    context_.tracker.EndRequest();
  }
}

void HttpConnection::SetDeadline(Clock::time_point deadline) {
  // Compared with what the timer is armed for, not with deadline_. A later deadline needs no
  // cancel: armed for second 10 and moved to 30, the timer wakes at 10, finds time left and waits
  // again.
  const bool earlier = deadline < timer_.expiry();
  deadline_ = deadline;
  // The waiting handler wakes and waits again for the new, earlier deadline.
  if (earlier) timer_.cancel();
}

void HttpConnection::WaitForDeadline() {
  timer_.expires_at(deadline_);
  // The error code is ignored because expiry and cancellation are handled alike: OnTimer looks at
  // the clock.
  timer_.async_wait([self = shared_from_this()](const error_code&) { self->OnTimer(); });
}

void HttpConnection::OnTimer() {
  if (state_ == State::kClosed) return;
  if (state_ == State::kBusy || awaiting_stream_) {
    // A page is running, or a streamed body's producer works on its next bytes; that time is not the
    // client's.
    deadline_ = std::max(deadline_, Clock::now() + context_.limits.send_timeout);
  } else if (Clock::now() >= deadline_) {
    Close();
    return;
  }
  WaitForDeadline();
}

}  // namespace velmora
