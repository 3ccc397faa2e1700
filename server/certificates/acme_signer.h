// AcmeSigner: the installation's ACME account key (ECDSA P-256, kept as PEM in a file readable by
// the service user only) and the JSON Web Signatures (ES256) that every request to the
// certificate authority carries.
//
//   AcmeSigner signer = AcmeSigner::LoadOrCreate(data / "certificates" / "account.key");
//   std::string body = signer.Sign(url, nonce, payload_json, kid);   // kid empty: the key's JWK
//   std::string ka = token + "." + signer.Thumbprint();              // HTTP-01 key authorization
//
// Failure: LoadOrCreate throws std::runtime_error when the file cannot be read or written.
// Thread-safety: Sign and Thumbprint may be called from several threads.
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

std::string Base64Url(std::string_view bytes);

// A new P-256 key and a certificate request for the name, DER base64url-encoded (for finalize).
struct CertificateRequest {
  std::string key_pem;
  std::string csr;
};
CertificateRequest MakeCertificateRequest(const std::string& name);

class AcmeSigner {
 public:
  static AcmeSigner LoadOrCreate(const std::filesystem::path& key_file);

  // The flattened JWS: protected header with alg, nonce, url and the kid or the JWK.
  std::string Sign(const std::string& url, const std::string& nonce, const std::string& payload,
                   const std::string& kid) const;
  std::string Thumbprint() const;

 private:
  std::string Jwk() const;  // the public key, members in the order the thumbprint needs

  std::shared_ptr<EVP_PKEY> key_;
  std::string x_;  // base64url coordinates of the public key
  std::string y_;
};

}  // namespace velmora
