// UsedKey: the one-time keys that money actions have used (table once_key, framework/once_key.h).
// Both calls run inside the booking's transaction: transactions that book run one after another
// (connection.h), so of two submissions of one form exactly one books, and the other finds the key
// and repeats the first one's answer. The key row commits or rolls back with the booking itself.
//
//   Transaction tx(conn);
//   if (auto used = FindUsedKey(conn, key)) return Repeat(used->result);   // nothing booked again
//   ... bookings ...
//   RecordUsedKey(conn, key, sender, answer);
//   tx.Commit();
//
// Keys are kept for a day (by the database's clock); a form sent again later books again.
// Failure: statement failures throw velmora::Error kDatabase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/database/connection.h"

namespace velmora {

struct UsedKey {
  int32_t account = 0;  // the account whose session sent the form
  std::string result;   // the text the first submission answered with
};

// The use of `key` within the last day, if any.
std::optional<UsedKey> FindUsedKey(Connection& connection, std::string_view key);

// Records that `account` used `key` and was answered `result`; forgets keys older than a day.
void RecordUsedKey(Connection& connection, std::string_view key, int32_t account, std::string_view result);

}  // namespace velmora
