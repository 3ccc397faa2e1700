// IncomingRequest: one request that has fully arrived (head and body), with the connection's
// addresses, as the connection hands it to the dispatcher.
//
//   auto request = std::make_shared<IncomingRequest>();
//   request->message = parser.release();
//   request->remote_addr = "127.0.0.1";
//
// Thread-safety: a value; it moves from the event loop to a page worker and is not shared.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>

namespace velmora {

struct IncomingRequest {
  boost::beast::http::request<boost::beast::http::string_body> message;
  std::string remote_addr;
  std::string local_addr;
  int local_port = 0;
  // The request came over TLS (to this server, or to a trusted proxy that says so).
  bool secure = false;
};

}  // namespace velmora
