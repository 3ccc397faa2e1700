// Listener: the listening socket. Binds with the system's maximum listen queue (SOMAXCONN) and
// without SO_REUSEPORT, so that a port another server holds is a start-up error instead of a shared
// port; accepts connections and places each on the next event loop. At the connection cap it stops
// accepting (new connections wait in the kernel's queue), logs it once, and accepts again when a
// connection closes.
//
//   boost::asio::ip::tcp::acceptor bound = BindListeningSocket(loops.First(), {"127.0.0.1", 0});
//   Listener listener(loops, context, std::move(bound));   // throws ListenError naming the port
//   listener.Start();  ...  listener.Stop();
//
// Thread-safety: Bind, Start and Stop from the controlling thread; accepting runs on the first loop.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <stdexcept>
#include <string>

#include "server/http/http_connection.h"
#include "server/http/event_loops.h"
#include "server/installation/server_config.h"

namespace velmora {

class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A listening socket on the address. Throws ListenError naming the port when it is in use, or the
// address when it cannot be bound otherwise.
boost::asio::ip::tcp::acceptor BindListeningSocket(boost::asio::io_context& loop, const ListenAddress& address);

class Listener {
 public:
  // tls: set for the HTTPS listener, whose connections speak TLS on this context.
  Listener(EventLoops& loops, ConnectionContext& context, boost::asio::ip::tcp::acceptor acceptor,
           boost::asio::ssl::context* tls = nullptr);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void Start();
  // Closes the listening socket; open connections stay. Waits until the loop has done so.
  void Stop();

 private:
  void Accept();
  void Resume();

  EventLoops& loops_;
  ConnectionContext& context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ssl::context* tls_;
  bool paused_ = false;          // on the first loop only
  bool stopped_ = false;         // on the first loop only
  std::atomic<bool> closed_{false};
};

}  // namespace velmora
