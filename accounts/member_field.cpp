/*
 * Reads a single column of an account by id, building the statement around the column's name.
 */
#include "accounts/member_field.h"

#include <string>

#include "framework/panel_id.h"
#include "platform/database/recordset.h"
#include "platform/error.h"

namespace velmora {

int32_t MemberId(const Variant& value) { return PanelId(value); }

Variant ReadMemberField(Connection& connection, int32_t id, std::string_view column) {
  // A column name cannot be bound as a parameter, so it is joined into the text; only the id is
  // bound.
  QueryResult result =
      connection.Select("select " + std::string(column) + " from member where id=?", {Variant(id)});
  if (result.rows.empty()) {
    throw Error(err::kNoCurrentRecord, "No account with id " + std::to_string(id) + " in member.");
  }
  return result.rows.front().front();
}

}  // namespace velmora
