/*
 * Opens a listening socket and runs one chain of accepts on its loop, each handler starting the
 * next. The chain halts when the tracker's count reaches the cap, and a removal reported by the
 * tracker posts Resume to restart it. paused_ and stopped_ are touched only on that loop and need
 * no lock; closed_ is atomic because Stop and the tracker's callback may run on other threads.
 */
#include "server/http/listener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <future>
#include <memory>

namespace velmora {

namespace asio = boost::asio;
using boost::system::error_code;

asio::ip::tcp::acceptor BindListeningSocket(asio::io_context& loop, const ListenAddress& address) {
  asio::ip::tcp::acceptor acceptor_(loop);
  // An IPv6 host is bracketed for the messages: ::1 with port 8080 reads [::1]:8080.
  const std::string where = (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
                            ":" + std::to_string(address.port);
  error_code ec;
  asio::ip::tcp::resolver resolver(loop);
  auto endpoints = resolver.resolve(address.host, std::to_string(address.port),
                                    asio::ip::tcp::resolver::passive | asio::ip::tcp::resolver::numeric_service, ec);
  if (ec || endpoints.empty()) throw ListenError("cannot listen on " + where + ": " + (ec ? ec.message() : "no address"));
  // Only the first resolved address is bound, even when a name has several.
  asio::ip::tcp::endpoint endpoint = endpoints.begin()->endpoint();
  acceptor_.open(endpoint.protocol(), ec);
  // SO_REUSEADDR lets a restarted server bind while old connections sit in TIME_WAIT; unlike
  // SO_REUSEPORT it does not let two servers listen on one port.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (ec == asio::error::address_in_use) {
    throw ListenError("port " + std::to_string(address.port) + " is already in use (cannot listen on " + where + ")");
  }
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw ListenError("cannot listen on " + where + ": " + ec.message());
  return acceptor_;
}

Listener::Listener(EventLoops& loops, ConnectionContext& context, asio::ip::tcp::acceptor acceptor,
                   asio::ssl::context* tls)
    : loops_(loops), context_(context), acceptor_(std::move(acceptor)), tls_(tls) {}

void Listener::Start() {
  context_.tracker.OnRemoved(this, [this] {
    if (closed_) return;
    asio::post(acceptor_.get_executor(), [this] { Resume(); });
  });
  asio::post(acceptor_.get_executor(), [this] { Accept(); });
}

void Listener::Stop() {
  if (closed_.exchange(true)) return;
  context_.tracker.OnRemoved(this, nullptr);
  std::promise<void> done;
  // The acceptor is closed on its own loop, which must be running on another thread: otherwise the
  // wait below never ends.
  asio::post(acceptor_.get_executor(), [this, &done] {
    stopped_ = true;
    error_code ec;
    acceptor_.close(ec);
    done.set_value();
  });
  done.get_future().wait();
}

void Listener::Accept() {
  if (stopped_) return;
  if (context_.tracker.open() >= context_.limits.max_connections) {
    if (!paused_) {
      // No accept is pending from here on; only Resume restarts the chain.
      paused_ = true;
      context_.log.Error("connection limit of " + std::to_string(context_.limits.max_connections) +
                         " reached: new connections wait until one closes");
    }
    return;
  }
  acceptor_.async_accept(loops_.Next(), [this](const error_code& ec, asio::ip::tcp::socket socket) {
    if (stopped_ || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors or a connection reset before it was accepted: go on after a breath.
      if (ec != asio::error::connection_aborted) context_.log.Error("accept failed: " + ec.message());
      // The handler holds the timer, which would otherwise be destroyed on return and cancel the
      // wait.
      auto timer = std::make_shared<asio::steady_timer>(acceptor_.get_executor(), std::chrono::milliseconds(50));
      timer->async_wait([this, timer](const error_code&) { Accept(); });
      return;
    }
    auto connection = std::make_shared<HttpConnection>(std::move(socket), context_, tls_);
    // Counted at once, for the cap; started on its own loop.
    uint64_t id = context_.tracker.Add(connection);
    // The handler's copy of the pointer keeps the connection alive until Start has run.
    asio::post(connection->executor(), [connection, id] { connection->Start(id); });
    Accept();
  });
}

void Listener::Resume() {
  // Several removals may each post a Resume; the first one under the cap clears paused_ and the
  // rest return here, so a second chain of accepts never starts beside the first.
  if (!paused_ || stopped_) return;
  if (context_.tracker.open() >= context_.limits.max_connections) return;
  paused_ = false;
  context_.log.Info("below the connection limit again: accepting");
  Accept();
}

}  // namespace velmora
