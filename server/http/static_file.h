// Static files: the answer for a file of the web root that is sent as it is, with its validators, so
// that a conditional GET (If-None-Match / If-Modified-Since) is answered 304 Not Modified and a
// single byte range (Range, honouring If-Range) 206 Partial Content or 416 Range Not Satisfiable.
//
//   StaticRequest request{.head = false, .range = "bytes=0-99"};
//   OutgoingAnswer answer = PrepareStaticFile(file, request, mime_types);
//   // answer.head.status 206, Content-Range "bytes 0-99/1000"; the bytes in answer.head.body for a
//   // small file, else answer.file with answer.offset and answer.length, for sendfile
//
// The caller has already checked that the file may be served (see WebPathResolver). Files up to
// kInlineFileBytes are read into the answer, so that head and bytes leave in one write.
// Failure: a file that cannot be opened gives 404. Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "server/http/mime_types.h"
#include "server/http/outgoing_answer.h"

namespace velmora {

inline constexpr uint64_t kInlineFileBytes = 64 * 1024;

// The parts of a request that decide a static answer; absent headers are empty.
struct StaticRequest {
  bool head = false;  // a HEAD request: headers only
  std::string_view if_none_match;
  std::string_view if_modified_since;
  std::string_view range;
  std::string_view if_range;
};

// Whether an If-None-Match header (a list of entity tags, or "*") names `etag`; weak comparison, as
// GET allows.
bool MatchesEtag(std::string_view header, std::string_view etag);

OutgoingAnswer PrepareStaticFile(const std::filesystem::path& file, const StaticRequest& request,
                               const MimeTypes& types);

}  // namespace velmora
