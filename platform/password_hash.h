// Password hashing for stored login passwords: salted, slow (Argon2id through libsodium), verified in
// constant time.
//
//   std::string stored = HashPassword("secret");            // "$argon2id$v=19$m=...,t=...,p=1$..."
//   PasswordCheck c = VerifyPassword(stored, "secret");     // c.ok, c.needs_rehash
//
// A stored value that is not a hash (a password kept in the clear by older data) is compared in
// constant time once; on success needs_rehash is true so the caller can store HashPassword(...).
// Failure: HashPassword throws velmora::Error when the library cannot hash (out of memory).
// Thread-safety: safe from several threads; at most as many hashes as the machine has cores are
// computed at once, further callers wait for a turn.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

struct PasswordCheck {
  bool ok = false;
  bool needs_rehash = false;
};

std::string HashPassword(std::string_view password);
PasswordCheck VerifyPassword(std::string_view stored, std::string_view password);
bool IsPasswordHash(std::string_view stored);

}  // namespace velmora
