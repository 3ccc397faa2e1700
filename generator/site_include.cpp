/*
 * Picks one of two files under Home by the member's m_lock and copies it over the conn.asp in the
 * member's folder.
 */
#include "generator/site_include.h"

namespace velmora::generator {

void PlaceSiteInclude(SiteChanges& site, const Server& server, Connection& connection, const std::string& member_name,
                      const std::string& member_folder) {
  Variant lock = connection.Scalar("select m_lock from member where m_name=?", {Variant(member_name)});
  // A null or empty m_lock counts as unlocked; testing that first keeps such a value out of
  // ToLong.
  const bool locked = !lock.IsEmptyOrNull() && lock.ToLong() != 0;
  const std::string source = site.Root(server.MapPath(locked ? "Home/close.asp" : "Home/open.asp"));
  if (!site.FileExists(source)) return;
  site.CopyFile(source, site.Path(member_folder, "conn.asp"));
}

}  // namespace velmora::generator
