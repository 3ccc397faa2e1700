/*
 * Looks up one text in table `attrib` by member, name and type. The overload without a connection
 * only fetches the page's connection, failing when there is none, and hands over to the other, so
 * the query stands in one place.
 */
#include "generator/get_attrib.h"

#include "framework/page_context.h"
#include "generator/generator_text.h"
#include "platform/database/recordset.h"
#include "platform/error.h"

namespace velmora {

std::string GetAttrib(std::string_view k_name, const Variant& m_id, std::string_view k_type) {
  PageContext& page = CurrentPage();
  if (!page.connection) throw Error(err::kObjectRequired, "GetAttrib: the page has no database connection");
  return GetAttrib(*page.connection, k_name, m_id, k_type);
}

std::string GetAttrib(Connection& connection, std::string_view k_name, const Variant& m_id,
                      std::string_view k_type) {
  Recordset rs;
  rs.Open("select k_value from attrib where m_id=? and k_name=? and k_type=?", connection, CursorType::kKeyset,
          LockType::kReadOnly, {m_id, Variant(k_name), Variant(k_type)});
  // The query has no order, so with several matching rows the database decides which comes first.
  if (rs.RecordCount() > 0) return generator::TrimmedText(rs.Field("k_value"));
  return std::string(kNoAttrib);
}

}  // namespace velmora
