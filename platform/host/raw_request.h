// RawRequest: an HTTP request as the host received it, before any decoding.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct RawRequest {
  std::string method = "GET";
  std::string path = "/";          // virtual path of the page, e.g. "/admin/userinfo.asp"
  std::string query;               // text after "?", undecoded
  std::string body;                // undecoded
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string remote_addr = "127.0.0.1";
  std::string server_name = "localhost";  // from the Host header when present
  std::string server_port = "80";
  bool https = false;                     // came over TLS (or a trusted proxy's TLS): HTTPS "on"
};

}  // namespace velmora
