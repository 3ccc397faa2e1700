// CertificateLedger: the certificate orders' records in the installation's database (the one its
// conn.asp names), which every host on that database shares whether or not they share a data
// folder: the lease by which one host at a time orders a name (a row of certificate_lease whose
// expiry is set and compared with the database's clock, so hosts with different clocks agree) and
// each name's certificate state (certificate_state), which the control panel's domain page reads.
//
//   CertificateLedger ledger(installation, "web2:4711");
//   if (ledger.TakeLease("shop.example.com", std::chrono::minutes(10))) { ...order...; ledger.GiveBack("shop.example.com"); }
//   ledger.Write(state);
//
// A lease whose expiry has passed is anybody's: a host that died while ordering holds a name only
// until then. GiveBack drops only this holder's row.
// Failure: every member throws velmora::Error when the database cannot be reached.
// Thread-safety: one thread (the orders' thread) at a time; each call opens its own connection.
#pragma once

#include <chrono>
#include <string>

#include "platform/installation.h"
#include "server/certificates/certificate_state.h"

namespace velmora {

class CertificateLedger {
 public:
  CertificateLedger(Installation installation, std::string holder);

  bool TakeLease(const std::string& name, std::chrono::seconds lease_time);
  void GiveBack(const std::string& name);
  void Write(const CertificateState& state);
  const std::string& holder() const { return holder_; }

 private:
  Installation installation_;
  std::string holder_;
};

// "host:pid", the holder name of this process in the lease rows.
std::string ThisHolder();

}  // namespace velmora
