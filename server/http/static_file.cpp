/*
 * Turns one file and the request's conditional headers into an answer that is either complete in
 * memory or carries an open descriptor for the sender. The file is opened first and measured
 * through that descriptor, so size, validators and bytes belong to one file even if the path is
 * replaced meanwhile. The conditions follow in order: an unchanged copy ends in 304, an
 * unsatisfiable range in 416, and what remains is a whole or partial body.
 */
#include "server/http/static_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "server/http/error_page.h"
#include "server/http/byte_range.h"
#include "server/http/header_text.h"
#include "server/http/http_date.h"

namespace velmora {
namespace {

// If-Range holds an entity tag (strong comparison) or a date; the range applies only while it matches.
bool IfRangeMatches(std::string_view header, std::string_view etag, std::time_t modified) {
  header = TrimHeaderSpace(header);
  if (header.empty()) return true;
  if (header.front() == '"') return header == etag;
  // A weak tag cannot match under strong comparison, so the range is dropped and the whole file is
  // sent.
  if (header.starts_with("W/")) return false;
  std::optional<std::time_t> date = ParseHttpDate(header);
  return date && *date == modified;
}

bool ReadFully(int fd, uint64_t offset, std::string& out, uint64_t length) {
  out.resize(length);
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    // Zero means the file ended early, for example because it was shortened after fstat. The
    // string is then only partly filled and must not be sent.
    if (n <= 0) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool MatchesEtag(std::string_view header, std::string_view etag) {
  auto strip_weak = [](std::string_view t) { return t.starts_with("W/") ? t.substr(2) : t; };
  size_t start = 0;
  while (start <= header.size()) {
    size_t comma = header.find(',', start);
    if (comma == std::string_view::npos) comma = header.size();
    std::string_view tag = TrimHeaderSpace(header.substr(start, comma - start));
    if (tag == "*" || (!tag.empty() && strip_weak(tag) == strip_weak(etag))) return true;
    start = comma + 1;
  }
  return false;
}

OutgoingAnswer PrepareStaticFile(const std::filesystem::path& file, const StaticRequest& request,
                               const MimeTypes& types) {
  OutgoingAnswer answer;
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetErrorPage(answer.head, 404);
    answer.length = answer.head.body.size();
    return answer;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const std::time_t modified = st.st_mtim.tv_sec;
  char etag[64];
  // Size and modification time in nanoseconds, both in hex: 1000 bytes changed at second 1 give
  // "3e8-3b9aca00", quotes included. The nanoseconds let two versions saved within one second
  // differ.
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));

  HttpAnswer& head = answer.head;
  head.headers.reserve(6);
  head.Set("ETag", etag);
  head.Set("Last-Modified", FormatHttpDate(modified));
  head.Set("Accept-Ranges", "bytes");

  bool not_modified = false;
  // The tag takes precedence: once If-None-Match is present the date is ignored, even when the tag
  // does not match.
  if (!request.if_none_match.empty()) {
    not_modified = MatchesEtag(request.if_none_match, etag);
  } else if (!request.if_modified_since.empty()) {
    std::optional<std::time_t> since = ParseHttpDate(request.if_modified_since);
    not_modified = since && modified <= *since;
  }
  if (not_modified) {
    head.status = 304;
    return answer;
  }

  ByteRange range;
  if (!request.range.empty() && IfRangeMatches(request.if_range, etag, modified)) {
    range = ParseByteRange(request.range, size);
  }
  if (range.kind == ByteRange::Kind::kUnsatisfiable) {
    SetErrorPage(head, 416);
    head.Set("Content-Range", "bytes */" + std::to_string(size));
    answer.length = head.body.size();
    if (request.head) head.body.clear();
    return answer;
  }
  head.Set("Content-Type", types.For(file));
  if (range.kind == ByteRange::Kind::kPartial) {
    head.status = 206;
    // The end position is inclusive, hence the - 1: first 200 and length 50 of 1000 bytes give
    // "bytes 200-249/1000".
    head.Set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                  std::to_string(range.first + range.length - 1) + "/" + std::to_string(size));
    answer.offset = range.first;
    answer.length = range.length;
  } else {
    head.status = 200;
    answer.offset = 0;
    answer.length = size;
  }
  // A HEAD answer keeps the length its GET would have, with neither body nor file attached.
  if (request.head || answer.length == 0) return answer;
  if (answer.length <= kInlineFileBytes) {
    if (!ReadFully(fd.get(), answer.offset, head.body, answer.length)) {
      // The head starts again from nothing, so the file's ETag, type and range do not go out with
      // the 404.
      head = HttpAnswer();
      SetErrorPage(head, 404);
      answer.length = head.body.size();
    }
    return answer;
  }
  answer.file = std::move(fd);
  return answer;
}

}  // namespace velmora
