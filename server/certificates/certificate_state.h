// CertificateState: what is known of one name's certificate, as the certificate orders keep it and
// the control panel shows it.
//
//   CertificateState s{.name = "shop.example.com", .state = "valid", .valid_until = t};
//
// Thread-safety: a value.
#pragma once

#include <ctime>
#include <string>

namespace velmora {

struct CertificateState {
  std::string name;
  std::string state;        // "pending", "valid" or "failed"
  std::time_t valid_until = 0;
  std::string last_error;   // in words for the operator; empty when none
  std::time_t updated = 0;
};

}  // namespace velmora
