// KeptPage: the answer of a page that writes nothing but its text (no script runs in it), kept as the
// bytes it writes, so that the front answers it on the event loop like a static file instead of
// handing it to a page worker. The pages room builds and validates them (text_page_cache.h); this
// room only asks for one and answers from it.
//
//   std::shared_ptr<const KeptPage> kept = pages.Find(target.file);   // null: the page must run
//   if (kept) return AnswerKeptPage(*kept, wanted, target.virtual_path);
//
// The answer carries what a page worker would answer for the page (status 200, the caching default
// of pages "Cache-Control: private", the member-content headers, Content-Type with the page's
// charset, the same body) and the validators of a static file: an ETag and Last-Modified worked out
// from the stamps of every file the page was made from, so that a conditional GET is answered 304.
// Thread-safety: KeptPage is an immutable value; KeptPageSource::Find may be called from every event
// loop at once.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "server/http/outgoing_answer.h"
#include "server/http/static_file.h"

namespace velmora {

struct KeptPage {
  std::string body;          // the bytes the page writes, in its charset
  std::string content_type;  // "text/html; charset=gb2312"
  CodePage code_page;        // the page's, in which its request fields are read
  std::string etag;          // "\"...\"", changes with any of the page's files
  std::time_t modified = 0;  // the latest modification time among the page's files
};

class KeptPageSource {
 public:
  virtual ~KeptPageSource() = default;
  // The kept answer of the page file (a physical path found by WebPathResolver) while it and every
  // file it includes are unchanged and it writes only text; null when the page must run in a worker
  // (it has script, cannot be loaded, or is too large to keep).
  virtual std::shared_ptr<const KeptPage> Find(const std::filesystem::path& file) = 0;
};

// The answer for a GET or HEAD of the page at `virtual_path` ("/Home/anna/index.asp"): 200 with the
// kept bytes (none for HEAD, the Content-Length kept), or 304 when If-None-Match or
// If-Modified-Since matches. Range and If-Range are not honoured, as for any page.
OutgoingAnswer AnswerKeptPage(const KeptPage& page, const StaticRequest& request, std::string_view virtual_path);

}  // namespace velmora
