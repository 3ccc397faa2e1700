// CertificateOrders: keeps a valid certificate for every name it is given, ordered from the ACME
// certificate authority on a thread of its own: an order when a name has no certificate, a renewal
// when the one it has expires within renew_before (30 days), retries after a failure with delays
// that double (first_retry up to max_retry), and no more orders per hour than orders_per_hour.
// Certificates are stored in the shared folder as NAME.crt and NAME.key (the key readable by the
// service user only), where the TLS front of every host reads them; one host at a time orders a
// name, the others pick up the result. With a CertificateLedger (KeepRecordsIn: the installation has
// a database) the lease is a row of the database and every state is written there too, for every
// host and the control panel; without one the lease is the file NAME.lease, taken with O_EXCL and
// given up when older than lease_time. `stored` is called after each round (and after each certificate
// stored), so the front loads what changed.
//
//   CertificateOrders orders(settings, names, log, [&] { front.Reload(TlsFront::kChanged); });
//   orders.KeepRecordsIn(std::make_unique<CertificateLedger>(installation, ThisHolder()));
//   orders.Start();  orders.Wake();  // a name was bound: look now
//   orders.States();                 // name, state, valid until, last error, updated
//   orders.Stop();
//
// The states are also written to state.tsv in the folder (one line a name, tab-separated, UTF-8)
// for the control panel to read.
// Thread-safety: States and Wake from any thread; Start and Stop from the controlling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/certificates/acme_client.h"
#include "server/certificates/certificate_ledger.h"
#include "server/certificates/certificate_state.h"
#include "server/certificates/certificate_names.h"
#include "server/log/request_log.h"

namespace velmora {

struct CertificateOrderSettings {
  AcmeSettings acme;
  std::filesystem::path folder;  // data/certificates
  int orders_per_hour = 10;
  std::chrono::seconds renew_before{30 * 24 * 3600};
  std::chrono::seconds first_retry{60};
  std::chrono::seconds max_retry{24 * 3600};
  std::chrono::milliseconds check_interval{60 * 1000};
  std::chrono::seconds lease_time{600};
};

class CertificateOrders {
 public:
  using Stored = std::function<void()>;

  CertificateOrders(CertificateOrderSettings settings, const CertificateNames& names, RequestLog& log, Stored stored);
  ~CertificateOrders();
  CertificateOrders(const CertificateOrders&) = delete;
  CertificateOrders& operator=(const CertificateOrders&) = delete;

  // REQUIRES: before Start.
  void KeepRecordsIn(std::unique_ptr<CertificateLedger> ledger) { ledger_ = std::move(ledger); }
  void Start();
  void Stop();
  void Wake();
  std::vector<CertificateState> States() const;
  std::filesystem::path challenge_folder() const { return settings_.folder / "challenges"; }

 private:
  struct Track {
    CertificateState state;
    std::chrono::steady_clock::time_point next_try{};
    std::chrono::seconds delay{0};
  };
  void Run();
  void Round();
  void Look(const std::string& name);
  bool TakeLease(const std::string& name);
  void GiveBackLease(const std::string& name);
  void Store(const std::string& name, const IssuedCertificate& issued);
  void Update(const std::string& name, const std::string& state, std::time_t valid_until, const std::string& error);
  void WriteStates();

  CertificateOrderSettings settings_;
  const CertificateNames& names_;
  RequestLog& log_;
  Stored stored_;
  std::unique_ptr<AcmeSigner> signer_;
  std::unique_ptr<AcmeClient> client_;
  std::unique_ptr<CertificateLedger> ledger_;  // null: lease files, states in state.tsv only
  std::deque<std::chrono::steady_clock::time_point> recent_orders_;  // on the thread only

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::map<std::string, Track> tracks_;
  std::thread thread_;
};

}  // namespace velmora
