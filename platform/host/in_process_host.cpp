/*
 * Builds pages from raw requests and lends each one what the host owns: installation, registry,
 * application values, connection pool and file cache. The shorter BeginPage forwards to the longer
 * one, which decodes the request first, so undecodable input throws before a page exists.
 */
#include "platform/host/in_process_host.h"

#include <sodium.h>

#include <cstdio>

namespace velmora {

InProcessHost::InProcessHost(Installation installation, ComponentRegistry& registry)
    : installation_(std::move(installation)), registry_(registry) {
  application_.Set("domain", Variant(installation_.domain));
  application_.Set("contact", Variant(installation_.contact));
}

std::shared_ptr<Session> InProcessHost::NewSession() {
  unsigned char bytes[16];
  // sodium_init returns 1 when already initialised, so only a negative result is a failure.
  if (sodium_init() < 0) std::abort();
  randombytes_buf(bytes, sizeof bytes);
  char hex[33];
  // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
  // hex[32].
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  return std::make_shared<Session>(hex, session_numbers_.Next());
}

std::unique_ptr<Page> InProcessHost::BeginPage(const RawRequest& raw, std::shared_ptr<Session> session) {
  return BeginPage(raw, std::move(session), installation_.code_page);
}

std::unique_ptr<Page> InProcessHost::BeginPage(const RawRequest& raw, std::shared_ptr<Session> session,
                                               const CodePage& page_code_page) {
  Request request = Request::FromRaw(raw, page_code_page);
  auto page = std::make_unique<Page>(installation_, registry_, application_, std::move(session),
                                     std::move(request), page_code_page, pool_, file_cache_);
  page->server().SetVisitCounts(visit_counts_.get());
  page->server().SetMailTally(mail_tally_);
  return page;
}

}  // namespace velmora
