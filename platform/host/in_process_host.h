// InProcessHost: the host without HTTP: builds pages from raw requests. Used by component tests and
// by the HTTP server, which adds the network, the page scripts and session cookies around it.
//
//   InProcessHost host(installation, registry);
//   auto session = host.NewSession();
//   RawRequest raw; raw.path = "/admin/x.asp"; raw.query = "id=3";
//   auto page = host.BeginPage(raw, session);           // code page: the installation's
//
// Pages take their database connections from one pool of the host (connection_pool.h) and share
// one cache of what is worked out from installation files (file_value_cache.h).
// Thread-safety: BeginPage and NewSession may be called from several threads.
#pragma once

#include <memory>

#include "platform/database/connection_pool.h"
#include "platform/file_value_cache.h"
#include "platform/host/page.h"
#include "platform/host/raw_request.h"
#include "platform/host/visit_counts.h"
#include "platform/mail_tally.h"

namespace velmora {

class InProcessHost {
 public:
  InProcessHost(Installation installation, ComponentRegistry& registry);

  const Installation& installation() const { return installation_; }
  Application& application() { return application_; }
  ComponentRegistry& registry() { return registry_; }
  // The open database connections its pages share (see connection_pool.h).
  ConnectionPool& connection_pool() { return *pool_; }

  // Mobile home visits kept by the host and written in batches (visit_counts.h), handed to every
  // page from now on; none (the default): each page writes its visit. REQUIRES: no page running.
  void SetVisitCounts(std::shared_ptr<VisitCounts> counts) { visit_counts_ = std::move(counts); }
  VisitCounts* visit_counts() const { return visit_counts_.get(); }

  // Where the mails its pages send are counted (mail_tally.h): the host's own tally, or `tally`
  // (which must outlive the host; null: the own one again). REQUIRES: no page running.
  void SetMailTally(MailTally* tally) { mail_tally_ = tally != nullptr ? tally : &own_mail_tally_; }
  MailTally& mail_tally() { return *mail_tally_; }

  std::shared_ptr<Session> NewSession();
  // Throws velmora::Error kTypeMismatch when the request's fields cannot be decoded.
  std::unique_ptr<Page> BeginPage(const RawRequest& raw, std::shared_ptr<Session> session);
  std::unique_ptr<Page> BeginPage(const RawRequest& raw, std::shared_ptr<Session> session,
                                  const CodePage& page_code_page);

 private:
  Installation installation_;
  ComponentRegistry& registry_;
  Application application_;
  SessionNumbers session_numbers_;
  std::shared_ptr<ConnectionPool> pool_ = std::make_shared<ConnectionPool>();
  std::shared_ptr<FileValueCache> file_cache_ = std::make_shared<FileValueCache>();
  std::shared_ptr<VisitCounts> visit_counts_;
  MailTally own_mail_tally_;
  MailTally* mail_tally_ = &own_mail_tally_;
};

}  // namespace velmora
