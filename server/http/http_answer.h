// HttpAnswer: the answer the host gives to one request before it is framed for the wire: status,
// headers and, for answers built in memory, the body. Pages, error pages and redirects fill one; the
// connection adds the framing headers (Content-Length, HttpConnection, Date) when it writes it.
//
//   HttpAnswer answer;
//   answer.status = 200;
//   answer.Set("Content-Type", "text/html; charset=utf-8");
//   answer.Add("Set-Cookie", "a=1");          // the one header that may repeat
//   answer.body = "<p>hi</p>";
//
// Set replaces every earlier value of the name (names compare without regard to case), so that an
// answer carries one value per header; Add appends and is meant for Set-Cookie only.
// Thread-safety: a value; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http/unique_fd.h"

namespace velmora {

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A page's download: the body is this open file's first file_length bytes instead.
  UniqueFd file;
  uint64_t file_length = 0;
  // A page's backup download: the body is the installation's backup archive, which the front writes
  // as it is made (body_stream.h); the page's answer carries only the head.
  bool backup_body = false;

  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Remove(std::string_view name);
  // The first value of the header, nullptr when there is none.
  const std::string* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
};

}  // namespace velmora
