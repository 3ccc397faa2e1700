/*
 * Draws random bytes from libsodium and returns them as lowercase hex.
 */
#include "platform/random_text.h"

#include <sodium.h>

#include <vector>

#include "platform/error.h"

namespace velmora {

std::string RandomHex(size_t bytes) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw Error(err::kPermissionDenied, "libsodium could not start: no random secrets");
  std::vector<unsigned char> random(bytes);
  randombytes_buf(random.data(), random.size());
  // sodium_bin2hex also writes a terminating NUL, so the buffer has one extra character, cut off
  // afterwards.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  hex.resize(bytes * 2);
  return hex;
}

}  // namespace velmora
