/*
 * Makes, finds and revokes the rows of api_key that stand for bearer keys. CreateApiKey hands out
 * the secret and stores only its hash; FindApiKey checks the shape of a presented text, hashes it
 * the same way, looks the row up by that hash and then applies the refusals in turn. Address lists
 * go through one splitter and one canonical form, both when a key is made and when it is used.
 */
#include "api/api_key_store.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <vector>

#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/random_text.h"

namespace velmora {
namespace {

// Part of the hashed text, not just a label: with another prefix the keys already handed out would
// fail the shape check in FindApiKey.
constexpr std::string_view kKeyPrefix = "vk_";

bool IsHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::vector<std::string> Addresses(std::string_view list) {
  std::vector<std::string> out;
  std::string current;
  for (char c : list) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// The address in its canonical text, "" when it is none ("::ffff:127.0.0.1" is "127.0.0.1").
std::string CanonicalAddress(std::string_view text) {
  std::string s(text);
  unsigned char bytes[16];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, s.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out);
  if (inet_pton(AF_INET6, s.c_str(), bytes) == 1) {
    // An IPv4 address mapped into IPv6 has ten zero bytes, two 0xff bytes and then its own four,
    // which is why the text is made from bytes + 12.
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(kMapped, kMapped + 12, bytes)) return inet_ntop(AF_INET, bytes + 12, out, sizeof out);
    return inet_ntop(AF_INET6, bytes, out, sizeof out);
  }
  return "";
}

}  // namespace

// No salt goes in, so one secret gives one text and FindApiKey can select by equality. The byte
// 0xA7 becomes "a7", high half first.
std::string ApiKeyHash(std::string_view secret) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

bool AddressListed(std::string_view list, std::string_view address) {
  const std::vector<std::string> listed = Addresses(list);
  if (listed.empty()) return true;
  const std::string canonical = CanonicalAddress(address);
  // Without this an unreadable client address would equal an unreadable list entry, as both come
  // out as "".
  if (canonical.empty()) return false;
  for (const std::string& one : listed) {
    if (CanonicalAddress(one) == canonical) return true;
  }
  return false;
}

NewKey CreateApiKey(Connection& connection, int32_t owner, std::string_view name, std::string_view addresses,
                    std::string_view expires) {
  if (name.empty() || name.size() > kMaxApiKeyNameChars) {
    throw Error(err::kInvalidProcedureCall, "An API key needs a name of 1 to 50 characters.");
  }
  for (const std::string& one : Addresses(addresses)) {
    if (CanonicalAddress(one).empty()) throw Error(err::kInvalidProcedureCall, "Not an IP address: " + one);
  }
  NewKey made;
  made.secret = std::string(kKeyPrefix) + RandomHex(32);
  Transaction tx(connection);
  connection.Execute(
      "insert into api_key (ak_owner, ak_name, ak_hash, ak_addresses, ak_expires, ak_created) "
      "values (?, ?, ?, ?, ?, getdate())",
      {Variant(owner), Variant(std::string(name)), Variant(ApiKeyHash(made.secret)), Variant(std::string(addresses)),
       expires.empty() ? Variant::Null() : Variant(std::string(expires))});
  made.id = connection.Scalar("select max(id) from api_key where ak_owner=?", {Variant(owner)}).ToLong();
  tx.Commit();
  return made;
}

std::optional<ApiKeyOwner> FindApiKey(Connection& connection, std::string_view secret, std::string_view address,
                                      std::string* why) {
  auto refuse = [why](const char* text) {
    if (why != nullptr) *why = text;
    return std::nullopt;
  };
  // The length is 3 + 64 = 67. It is tested first, so the substr calls stay in range and IsHex,
  // which says true for an empty text, gets exactly 64 characters. A malformed text costs no
  // query.
  if (secret.size() != kKeyPrefix.size() + 64 || secret.substr(0, kKeyPrefix.size()) != kKeyPrefix ||
      !IsHex(secret.substr(kKeyPrefix.size()))) {
    return refuse("not an API key");
  }
  // The left join keeps the key's row when its owner's account is missing, so that case gets its
  // own reason. Columns are read by position below, 0 to 8, so a change to the select list must
  // move the Field numbers too.
  auto rs = connection.Query(
      "select k.id, k.ak_name, k.ak_addresses, m.id, m.m_name, m.m_level, m.m_lock, "
      "case when k.ak_revoked is not null then 1 else 0 end, "
      "case when k.ak_expires is not null and k.ak_expires <= getdate() then 1 else 0 end "
      "from api_key k left join member m on m.id = k.ak_owner where k.ak_hash=?",
      {Variant(ApiKeyHash(secret))});
  if (rs->Eof()) return refuse("unknown API key");
  if (rs->Field(7).ToLong() != 0) return refuse("the API key was revoked");
  if (rs->Field(8).ToLong() != 0) return refuse("the API key has expired");
  if (!AddressListed(rs->Field(2).TextOrEmpty(), address)) return refuse("the API key is not for this address");
  // Stands before the lock test because the member columns are all null when the join found no
  // account.
  if (rs->Field(3).IsEmptyOrNull()) return refuse("the API key's owner is gone");
  if (rs->Field(6).ToLong() != 0) return refuse("the API key's owner is locked");
  ApiKeyOwner owner;
  owner.key_id = static_cast<int32_t>(rs->Field(0).ToLong());
  owner.key_name = rs->Field(1).TextOrEmpty();
  owner.account = static_cast<int32_t>(rs->Field(3).ToLong());
  owner.account_name = rs->Field(4).TextOrEmpty();
  owner.level = static_cast<int16_t>(rs->Field(5).ToLong());
  rs->Close();
  // Reached only by an accepted key; a refused attempt leaves ak_last_used as it was.
  connection.Execute("update api_key set ak_last_used=getdate() where id=?", {Variant(owner.key_id)});
  return owner;
}

// Judges by the rows changed: a key already revoked keeps its first date and gives false, as does
// an unknown id or, for a nonzero owner, somebody else's key.
bool RevokeApiKey(Connection& connection, int32_t key_id, int32_t owner) {
  // The administrator (owner 0) revokes any key; everyone else only their own.
  if (owner == 0) {
    return connection.Execute("update api_key set ak_revoked=getdate() where id=? and ak_revoked is null",
                              {Variant(key_id)}) > 0;
  }
  return connection.Execute("update api_key set ak_revoked=getdate() where id=? and ak_revoked is null and ak_owner=?",
                            {Variant(key_id), Variant(owner)}) > 0;
}

}  // namespace velmora
