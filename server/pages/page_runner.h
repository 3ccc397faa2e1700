// PageRunner: runs one ".asp" page for one HTTP request and turns its Response into the HTTP answer.
//
// The order, in one place:
//   1. the page's code page is read from the file (<%@ CODEPAGE %> or the installation's);
//   2. the host builds the Request in that code page; fields that cannot be decoded (malformed
//      percent-encoding, bytes invalid in the code page) answer 400 and the page never runs;
//   3. the page script runs (PageEngine::Run) with the visitor's Session;
//   4. Page::End ends the components newest first, also after a failing script;
//   5. the answer: status (302 with Location for a redirect), Content-Type with the charset, the
//      caching headers (Expires, ExpiresAbsolute, CacheControl), the page's own headers and cookies,
//      and the body encoded in the response's charset (GB2312 written as GB18030). Every header has
//      one value: a header the page adds replaces the host's default of the same name (a page's own
//      "Cache-Control" wins over the CacheControl default "private"); only Set-Cookie repeats. A
//      backup download (Response::StreamBackup) answers the head only, marked backup_body; the front
//      writes the archive.
// A failing page answers 500 with a short page that tells nothing of the inside; the details go to
// the log.
//
//   PageRunner runner(host, engine, log);
//   HttpAnswer answer;
//   runner.Run(raw, target.file, session, answer);
//
// Thread-safety: Run may be called from several threads at once.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/host/in_process_host.h"
#include "platform/host/raw_request.h"
#include "server/http/http_answer.h"
#include "server/pages/page_engine.h"
#include "server/http/page_executor.h"
#include "server/log/request_log.h"

namespace velmora {

class PageRunner : public PageExecutor {
 public:
  PageRunner(InProcessHost& host, PageEngine& engine, RequestLog& log) : host_(host), engine_(engine), log_(log) {}

  void Run(const RawRequest& raw, const std::filesystem::path& file, std::shared_ptr<Session> session,
           HttpAnswer& answer) override;

 private:
  InProcessHost& host_;
  PageEngine& engine_;
  RequestLog& log_;
};

}  // namespace velmora
