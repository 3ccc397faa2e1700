// The keys of the HTTP API (table api_key). A key is "vk_" and 64 hexadecimal digits (256 bits from
// the system's cryptographic source); it is shown once when made and only its SHA-256 is kept, so a
// copy of the database gives nobody a usable key. A key acts with its owner's powers: the owner's
// account, level and agent are read afresh at every call, so a key of a locked or demoted owner
// does no more than its owner could.
//
//   NewKey made = CreateApiKey(db, owner_id, "billing", "203.0.113.7, 2001:db8::1", expires);
//   std::optional<ApiKeyOwner> who = FindApiKey(db, presented, client_address, &why);
//   RevokeApiKey(db, key_id, owner_id_or_0_for_any);
//
// Refused (FindApiKey gives nullopt and `why`): a text that is no key, an unknown or revoked key, one
// past its expiry (by the database clock), one used from an address it does not list, or one whose
// owner is gone or locked.
// Failure: statement errors throw velmora::Error kDatabase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/database/connection.h"

namespace velmora {

inline constexpr size_t kMaxApiKeyNameChars = 50;

struct NewKey {
  int32_t id = 0;
  std::string secret;  // shown once
};

struct ApiKeyOwner {
  int32_t key_id = 0;
  std::string key_name;
  int32_t account = 0;
  std::string account_name;
  int16_t level = 0;
};

// The SHA-256 of the key, as 64 lower-case hexadecimal digits.
std::string ApiKeyHash(std::string_view secret);

// Whether `address` is one of the comma- or space-separated addresses of `list` (empty: any).
bool AddressListed(std::string_view list, std::string_view address);

// `expires`: "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss", or "" for none. Throws velmora::Error
// kInvalidProcedureCall for a name that is empty or too long, or an address list with a malformed
// address.
NewKey CreateApiKey(Connection& connection, int32_t owner, std::string_view name, std::string_view addresses,
                    std::string_view expires);

std::optional<ApiKeyOwner> FindApiKey(Connection& connection, std::string_view secret, std::string_view address,
                                      std::string* why);

// Revokes the key; `owner` 0 revokes anybody's (the administrator). Returns whether a key was revoked.
bool RevokeApiKey(Connection& connection, int32_t key_id, int32_t owner);

}  // namespace velmora
