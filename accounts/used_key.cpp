/*
 * Looks up and stores one-time keys in once_key, with the database's clock deciding when a key has
 * expired.
 */
#include "accounts/used_key.h"

namespace velmora {

// The > here and the <= in RecordUsedKey's delete are exact opposites, so a key passed over as
// expired is one the delete removes.
std::optional<UsedKey> FindUsedKey(Connection& connection, std::string_view key) {
  QueryResult found = connection.Select(
      "select ok_account, ok_result from once_key where ok_key=? and ok_time>dateadd(d,-1,getdate())",
      {Variant(key)});
  if (found.rows.empty()) return std::nullopt;
  return UsedKey{found.rows[0][0].ToLong(), found.rows[0][1].TextOrEmpty()};
}

void RecordUsedKey(Connection& connection, std::string_view key, int32_t account, std::string_view result) {
  // The expired key itself goes too, so that its row can be written afresh.
  connection.Execute("delete from once_key where ok_time<=dateadd(d,-1,getdate())");
  connection.Execute("insert into once_key (ok_key, ok_account, ok_result, ok_time) values (?, ?, ?, getdate())",
                     {Variant(key), Variant(account), Variant(result)});
}

}  // namespace velmora
