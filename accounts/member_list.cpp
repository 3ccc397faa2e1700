/*
 * Collects member names through the page's shared recordset, trimming each one before the
 * recordset is closed.
 */
#include "accounts/member_list.h"

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "platform/host/server.h"

namespace velmora {

std::string TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // Text without a non-space character has to leave here, because substr would throw on npos.
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> ReadMemberNames(std::string_view sql, const std::vector<Variant>& params) {
  PageContext& context = CurrentPage();
  // Replaces whatever recordset the page held, and the closed one stays there afterwards; a caller
  // still reading the old one must keep its own pointer.
  context.recordset = context.server->CreateRecordset();
  Recordset& rows = *context.recordset;
  rows.Open(sql, *context.connection, CursorType::kKeyset, LockType::kReadOnly, params);
  std::vector<std::string> names;
  for (int64_t i = 0, count = rows.RecordCount(); i < count && !rows.Eof(); ++i, rows.MoveNext()) {
    names.push_back(TrimSpaces(rows.Field("m_name").TextOrEmpty()));
  }
  rows.Close();
  return names;
}

}  // namespace velmora
