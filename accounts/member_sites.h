// MemberSites: the file steps on members' site folders "Home/" + name, named relative to the folder
// of the calling page: closing a site (its "conn.asp" replaced by "Home/close.asp"), opening it again
// ("Home/open.asp"), and deleting the folder of a member or of one of its language editions.
//
//   MemberSites sites(*CurrentPage().server);
//   sites.CloseSite("anna");                          // when Home/anna exists
//   sites.DeleteSite("anna");
//   for (auto suffix : kEditionSuffixes) sites.DeleteSite("anna" + std::string(suffix));
//
// Names come from the database and are used as folder names only when they stay inside "Home/": an
// empty name, "." or "..", or one holding a path separator is passed over by every step (the step
// returns false and touches nothing).
//
// Failure: a failing copy or delete throws velmora::Error from the file system; callers decide
// whether to pass over it. Ownership: keeps a reference to the Server, which must outlive it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/host/server.h"

namespace velmora {

// Suffixes of a member's language editions, each an account of its own, in the order handled.
inline constexpr std::array<std::string_view, 4> kEditionSuffixes = {"_Big5", "_Eng", "_Kor", "_Jap"};

class MemberSites {
 public:
  explicit MemberSites(Server& server);

  // True when "Home/" + name names a folder directly inside "Home/".
  static bool IsSafeName(std::string_view name);

  // Copies "Home/close.asp" (CloseSite) or "Home/open.asp" (OpenSite) onto "Home/<name>/conn.asp",
  // overwriting it, when the member's folder exists. Returns whether it copied.
  bool CloseSite(std::string_view name) const;
  bool OpenSite(std::string_view name) const;
  // Deletes "Home/<name>" with everything in it, read-only files included, when it exists. Returns
  // whether it deleted.
  bool DeleteSite(std::string_view name) const;
  // Tells this host's front that members' locks changed, so that it reads them again at once (the
  // mark of platform/site_names_changed.h, in the installation's data folder). Never throws.
  void MarkLocksChanged() const;

 private:
  bool ReplaceInclude(std::string_view name, std::string_view include) const;

  Server& server_;
  std::unique_ptr<FileSystem> file_system_;
};

}  // namespace velmora
