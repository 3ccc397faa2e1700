// AcmeClient: orders one certificate from an ACME certificate authority (RFC 8555) with the HTTP-01
// challenge: directory, nonce, account (made once per installation key, then found again), order,
// authorization, challenge (the key authorization published for the front to answer at
// /.well-known/acme-challenge/TOKEN), finalize with a request for a fresh key, and the chain.
// HTTPS through libcurl, trusting the system's roots or the acme_ca_file bundle.
//
//   AcmeClient client({.directory = url, .email = "ops@example.com", .ca_file = ""}, signer);
//   IssuedCertificate cert = client.Issue("shop.example.com", publish, withdraw);
//
// Failure: Issue throws AcmeFailure whose text is for the operator ("the domain does not point at
// this server (...)"), with the authority's own detail in brackets.
// Thread-safety: one Issue at a time per client.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "server/certificates/acme_signer.h"

namespace velmora {

struct AcmeSettings {
  std::string directory;
  std::string email;
  std::string ca_file;  // empty: the system's roots
};

class AcmeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IssuedCertificate {
  std::string chain_pem;
  std::string key_pem;
};

class AcmeClient {
 public:
  using Publish = std::function<void(const std::string& token, const std::string& key_authorization)>;
  using Withdraw = std::function<void(const std::string& token)>;

  AcmeClient(AcmeSettings settings, const AcmeSigner& signer);

  IssuedCertificate Issue(const std::string& name, const Publish& publish, const Withdraw& withdraw);

 private:
  struct Reply {
    long status = 0;
    std::string body;
    std::string location;
    std::string nonce;
    std::string content_type;
  };
  Reply Transfer(const std::string& url, const std::string* post_body, bool head = false);
  // A signed POST; a refused nonce is tried once more with a fresh one.
  Reply Post(const std::string& url, const std::string& payload);
  void Start();  // directory, first nonce, account

  AcmeSettings settings_;
  const AcmeSigner& signer_;
  std::string new_nonce_;
  std::string new_account_;
  std::string new_order_;
  std::string nonce_;
  std::string kid_;
};

// The words for an ACME problem document's type (and detail).
std::string ExplainAcmeProblem(const std::string& type, const std::string& detail);

}  // namespace velmora
