// TLS policy: how every server-side TLS context of the front is set up. TLS 1.2 and 1.3 only, the
// widely recommended "intermediate" cipher set (forward-secret AEAD suites only), ALPN "http/1.1"
// (a client offering only other protocols gets none), one session id context so that sessions
// resume across the certificates chosen by name, and no renegotiation or compression.
//
//   SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
//   ApplyTlsPolicy(ctx);   // throws std::runtime_error when OpenSSL refuses a setting
//
// Thread-safety: call before the context is used by connections.
#pragma once

#include <openssl/ssl.h>

namespace velmora {

void ApplyTlsPolicy(SSL_CTX* ctx);

}  // namespace velmora
