#include "platform/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <semaphore>
#include <thread>

#include "platform/error.h"

namespace velmora {
namespace {

constexpr const char* kSource = "PasswordHash";

// Key for comparing clear-text values through fixed-size digests; made once per process.
unsigned char g_compare_key[crypto_generichash_KEYBYTES];

void InitSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0)
      throw Error(err::kInvalidProcedureCall, "The password library cannot start", kSource);
    randombytes_buf(g_compare_key, sizeof g_compare_key);
  });
}

void Digest(std::string_view text, unsigned char (&out)[crypto_generichash_BYTES]) {
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     g_compare_key, sizeof g_compare_key);
}

// Compares two texts of any lengths in time that depends on the lengths only: both are reduced to
// keyed digests of equal size, which are compared in constant time.
bool EqualInConstantTime(std::string_view a, std::string_view b) {
  unsigned char da[crypto_generichash_BYTES];
  unsigned char db[crypto_generichash_BYTES];
  Digest(a, da);
  Digest(b, db);
  const bool same_digest = sodium_memcmp(da, db, sizeof da) == 0;
  return same_digest && a.size() == b.size();
}

// Each hash takes 64 MiB and a core for a fraction of a second; a burst of logins running all at
// once would take every core and that much memory per login, and each would take as long as all of
// them together. At most as many hashes as the machine has cores run at once; the others wait their
// turn. (A process-wide limit: it guards the machine, not any one request.)
class HashSlot {
 public:
  HashSlot() { Slots().acquire(); }
  ~HashSlot() { Slots().release(); }
  HashSlot(const HashSlot&) = delete;
  HashSlot& operator=(const HashSlot&) = delete;

 private:
  static std::counting_semaphore<>& Slots() {
    static std::counting_semaphore<> slots(std::max<std::ptrdiff_t>(1, std::thread::hardware_concurrency()));
    return slots;
  }
};

}  // namespace

std::string HashPassword(std::string_view password) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  HashSlot slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw Error(err::kInvalidProcedureCall, "Cannot hash the password: out of memory", kSource);
  }
  return std::string(out);
}

bool IsPasswordHash(std::string_view stored) {
  return stored.starts_with("$argon2id$") || stored.starts_with("$argon2i$");
}

PasswordCheck VerifyPassword(std::string_view stored, std::string_view password) {
  InitSodium();
  PasswordCheck check;
  if (IsPasswordHash(stored)) {
    if (stored.size() >= crypto_pwhash_STRBYTES) return check;
    const std::string hash(stored);  // NUL-terminated for the library
    HashSlot slot;
    check.ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    check.needs_rehash =
        check.ok && crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                   crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
    return check;
  }
  check.ok = EqualInConstantTime(stored, password);
  check.needs_rehash = check.ok;
  return check;
}

}  // namespace velmora
