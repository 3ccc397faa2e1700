// HttpLimits: every limit of the HTTP front end, one named setting each, enforced in one place (the
// place is named beside each setting).
//
//   HttpLimits limits;
//   limits.max_body_bytes = installation.max_body_bytes;
//
// Thread-safety: a value.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora {

struct HttpLimits {
  using Seconds = std::chrono::seconds;

  // HttpConnection: a request head (request line and header fields) above this is answered 400.
  size_t max_header_bytes = 16 << 10;
  // HttpConnection: a body above this is answered 413 (a declared length at once, a chunked body on arrival).
  size_t max_body_bytes = 2 << 20;
  // HttpConnection: the whole head must arrive within this time of its first byte (or of the accept).
  Seconds header_timeout{10};
  // HttpConnection: a kept-alive connection may wait this long for the next request's first byte.
  Seconds keep_alive_timeout{5};
  // HttpConnection: the body must arrive at body_min_bytes_per_second on average, counted from
  // body_grace after the head, so a slow sender is dropped without ever holding a page worker.
  Seconds body_grace{10};
  uint64_t body_min_bytes_per_second = 1024;
  // HttpConnection: a peer that takes no bytes of an answer for this long is dropped.
  Seconds send_timeout{30};
  // HttpConnection: requests answered on one connection before it is closed.
  int keep_alive_max_requests = 1000;
  // Listener: open connections; at the cap the listener stops accepting (the kernel's queue holds
  // new ones) until one closes, and logs that it did.
  size_t max_connections = 10000;
  // PageWorkers: threads that run pages, and pages that may wait for one (beyond: 503 + Retry-After).
  int page_workers = 16;
  size_t page_queue = 256;
  int retry_after_seconds = 1;
  // PageWorkers: how the page workers are shared with members' pages (threads for all members
  // together and for one member, one member's queue, the penalty for pages that keep running into
  // the time limit); beyond a member's queue, 503 + Retry-After.
  int member_workers = 8;
  int workers_per_member = 4;
  size_t member_queue = 32;
  int member_penalty_stops = 3;
  Seconds member_penalty_window{60};
  // HttpServer::Stop: how long requests in flight may take to finish before the loops stop.
  Seconds drain_timeout{10};
  // HttpServer::Stop: how long pages in worker processes may still run before they are killed.
  Seconds page_stop_grace{3};
};

}  // namespace velmora
