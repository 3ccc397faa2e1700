/*
 * Checks a parsed request head in two stages, the host first and the body coding second, and
 * returns at the first failure, so a head that is wrong in both ways gets the host's 400.
 */
#include "server/http/request_framing.h"

#include <strings.h>

#include <string>
#include <string_view>
#include <vector>

#include "server/http/header_text.h"
#include "server/http/valid_host.h"

namespace velmora {
namespace {

namespace http = boost::beast::http;

std::string_view View(boost::beast::string_view s) { return std::string_view(s.data(), s.size()); }

// The codings of every Transfer-Encoding field in order; empty list elements are skipped.
std::vector<std::string> TransferCodings(const http::request_header<>& head) {
  std::vector<std::string> codings;
  auto [first, last] = head.equal_range(http::field::transfer_encoding);
  for (auto field = first; field != last; ++field) {
    std::string_view value = View(field->value());
    size_t start = 0;
    // The bound is inclusive, so an empty value still takes one turn. In "gzip, chunked" the comma
    // is at 4, the next turn runs to the size, 13, and start = 14 ends the loop.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string_view::npos) comma = value.size();
      std::string_view coding = TrimHeaderSpace(value.substr(start, comma - start));
      if (!coding.empty()) codings.emplace_back(coding);
      start = comma + 1;
    }
  }
  return codings;
}

}  // namespace

int RequestFramingRefusal(const http::request_header<>& head) {
  const size_t hosts = head.count(http::field::host);
  if (hosts > 1 || (hosts == 0 && head.version() >= 11)) return 400;
  if (hosts == 1 && !ValidHost(View(head[http::field::host]))) return 400;

  if (head.count(http::field::transfer_encoding) == 0) return 0;
  if (head.version() < 11) return 400;
  std::vector<std::string> codings = TransferCodings(head);
  // The last coding is tested before their number: "chunked, gzip" gets 400 here, while "gzip,
  // chunked" passes and gets 501 below.
  if (codings.empty() || strcasecmp(codings.back().c_str(), "chunked") != 0) return 400;
  if (codings.size() > 1) return 501;
  return 0;
}

}  // namespace velmora
