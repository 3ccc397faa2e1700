// RequestFramingRefusal: the checks of a request's head that HTTP/1.1 asks of a server before it
// reads the body, so that the server and every proxy in front of it agree on where the request
// ends and which host it names.
//
//   - Host: an HTTP/1.1 request carries exactly one, an HTTP/1.0 request at most one, and the one
//     there is must be valid (valid_host.h); otherwise 400.
//   - Transfer-Encoding: only HTTP/1.1 may send it (else 400); its codings must end in "chunked"
//     (else the body's end is unknown: 400) and "chunked" must be the only one, since the server
//     decodes no other (501).
//
//   if (int status = RequestFramingRefusal(parser.get()); status != 0) Refuse(status);
//
// Thread-safety: stateless.
#pragma once

#include <boost/beast/http/message.hpp>

namespace velmora {

// 0 when the head may be read on; otherwise the status that refuses the request.
int RequestFramingRefusal(const boost::beast::http::request_header<>& head);

}  // namespace velmora
