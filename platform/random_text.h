// Random secrets as text: session ids, request tokens, installation passwords.
//
//   std::string id = RandomHex(32);   // 64 hexadecimal digits from 32 random bytes
//
// The bytes come from the system's cryptographic source (libsodium).
// Failure: throws velmora::Error when the library cannot start.
// Thread-safety: safe from several threads.
#pragma once

#include <cstddef>
#include <string>

namespace velmora {

std::string RandomHex(size_t bytes);

}  // namespace velmora
