/*
 * Turns a member's name into a folder under "Home/" and replaces its include or deletes the
 * folder. Closing and opening are the same copy with a different source file, and the folder steps
 * check the name before a path is built from it.
 */
#include "accounts/member_sites.h"

#include "platform/site_names_changed.h"

namespace velmora {

namespace {

constexpr std::string_view kSitesFolder = "Home/";

}  // namespace

MemberSites::MemberSites(Server& server) : server_(server), file_system_(server.CreateFileSystem()) {}

bool MemberSites::IsSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is given because the literal's third character is a NUL; without it the view
  // would end before the NUL, and names holding one would pass.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool MemberSites::ReplaceInclude(std::string_view name, std::string_view include) const {
  if (!IsSafeName(name)) return false;
  std::string folder = server_.MapPath(std::string(kSitesFolder) + std::string(name));
  if (!file_system_->FolderExists(folder)) return false;
  file_system_->CopyFile(server_.MapPath(std::string(kSitesFolder) + std::string(include)),
                         folder + "/conn.asp", true);
  return true;
}

bool MemberSites::CloseSite(std::string_view name) const { return ReplaceInclude(name, "close.asp"); }

bool MemberSites::OpenSite(std::string_view name) const { return ReplaceInclude(name, "open.asp"); }

bool MemberSites::DeleteSite(std::string_view name) const {
  if (!IsSafeName(name)) return false;
  std::string folder = server_.MapPath(std::string(kSitesFolder) + std::string(name));
  if (!file_system_->FolderExists(folder)) return false;
  file_system_->DeleteFolder(folder, true);
  return true;
}

void MemberSites::MarkLocksChanged() const {
  const std::filesystem::path& data_dir = server_.installation().data_dir;
  // Without a data folder there is no place for the mark, so the step is left out.
  if (!data_dir.empty()) MarkSiteNamesChanged(data_dir);
}

}  // namespace velmora
