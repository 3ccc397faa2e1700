/*
 * Builds the answer for a kept page without running it: the headers are set before the conditional
 * fields are looked at, so a 304 leaves with the same validators as a 200.
 */
#include "server/http/kept_page.h"

#include <optional>
#include <utility>

#include "server/http/http_date.h"
#include "server/http/member_content_policy.h"

namespace velmora {

OutgoingAnswer AnswerKeptPage(const KeptPage& page, const StaticRequest& request, std::string_view virtual_path) {
  OutgoingAnswer answer;
  HttpAnswer& head = answer.head;
  head.headers.reserve(5);
  // The headers in the order a page worker gives them, then the validators.
  head.Set("Cache-Control", "private");
  AddMemberContentHeaders(virtual_path, head);
  head.Set("Content-Type", page.content_type);
  head.Set("ETag", page.etag);
  head.Set("Last-Modified", FormatHttpDate(page.modified));

  bool not_modified = false;
  // A non-empty If-None-Match decides alone: when its tag does not match, the date is not
  // consulted.
  if (!request.if_none_match.empty()) {
    not_modified = MatchesEtag(request.if_none_match, page.etag);
  } else if (!request.if_modified_since.empty()) {
    std::optional<std::time_t> since = ParseHttpDate(request.if_modified_since);
    // An unreadable date gives no match, so the page goes out whole.
    not_modified = since && page.modified <= *since;
  }
  if (not_modified) {
    head.status = 304;
    return answer;
  }
  head.status = 200;
  answer.length = page.body.size();
  if (!request.head) head.body = page.body;
  return answer;
}

}  // namespace velmora
