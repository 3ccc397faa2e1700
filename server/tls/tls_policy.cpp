#include "server/tls/tls_policy.h"

#include <openssl/err.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// TLS 1.2 suites of the intermediate set; TLS 1.3 keeps OpenSSL's default suites, which are that set.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";
constexpr unsigned char kSessionContext[] = "velmora";

int SelectAlpn(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
               unsigned int in_length, void*) {
  // The client's list: length-prefixed protocol names.
  for (unsigned int i = 0; i < in_length;) {
    unsigned int length = in[i];
    if (i + 1 + length > in_length) break;
    if (length == 8 && std::memcmp(in + i + 1, "http/1.1", 8) == 0) {
      *out = in + i + 1;
      *out_length = 8;
      return SSL_TLSEXT_ERR_OK;
    }
    i += 1 + length;
  }
  // A client that offers only other protocols goes on without one; it may still speak HTTP/1.1.
  return SSL_TLSEXT_ERR_NOACK;
}

void Check(int ok, const char* what) {
  if (ok == 1) return;
  unsigned long error = ERR_get_error();
  char text[256] = "";
  if (error != 0) ERR_error_string_n(error, text, sizeof text);
  ERR_clear_error();
  throw std::runtime_error(std::string("TLS setup: ") + what + ": " + text);
}

}  // namespace

void ApplyTlsPolicy(SSL_CTX* ctx) {
  Check(SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION), "minimum version");
  Check(SSL_CTX_set_cipher_list(ctx, kTls12Ciphers), "cipher list");
  Check(SSL_CTX_set1_groups_list(ctx, kGroups), "groups");
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // The client's order of suites counts: every suite of the set is strong, and the client knows
  // best whether it has AES in hardware.
  SSL_CTX_clear_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_alpn_select_cb(ctx, SelectAlpn, nullptr);
  Check(SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1), "session id context");
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
}

}  // namespace velmora
