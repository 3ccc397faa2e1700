// WebPathResolver: maps the path of a request URL to a file under the web root, and refuses
// everything that must not be reached from the network.
//
//   WebPathResolver resolver(installation);
//   std::optional<WebTarget> t = resolver.Resolve("/WAP/Index.asp");   // finds "wap/index.asp"
//   if (!t) -> 400 (malformed encoding)
//
// Rules: the path is percent-decoded once (malformed escapes and NUL bytes are malformed requests);
// bytes that are not UTF-8 are read in the installation's code page. "\" separates like "/"; a ".."
// segment is refused before the disk is touched. Every name is matched without regard to letter case.
// The file found must lie inside the web root after following symbolic links, outside the data
// folder, and must not be a configuration file "velmora.conf". Inside members' folders
// ("home/<name>", "waphome/<name>", see page_policy.h) no symbolic link is followed at all, the member
// folder itself included: what members put there is theirs, and a link could name a page's source or
// another member's file under a name of their own (not found). A folder asked for with a trailing "/"
// gives its default document (index.asp, index.htm, index.html, default.asp); without the "/" the
// caller redirects to the address with it.
//
// The names of the folders searched for a name in another letter case are kept until the folder
// changes (folder_names.h), so such a request costs a stat per folder, not a reading of it.
// Failure: never throws for request input; disk errors count as not found.
// Thread-safety: Resolve may be called from every event loop at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/installation.h"
#include "server/webroot/folder_names.h"

namespace velmora {

struct WebTarget {
  enum class Kind { kFile, kFolderWithoutSlash, kNotFound, kForbidden };
  Kind kind = Kind::kNotFound;
  std::filesystem::path file;  // kFile: the physical path, names as on disk
  std::string virtual_path;    // kFile: "/" + the path below the web root, names as on disk
};

class WebPathResolver {
 public:
  explicit WebPathResolver(const Installation& installation);

  // raw_path is the path of the request target as received (still percent-encoded, no query).
  // nullopt: the path is malformed.
  std::optional<WebTarget> Resolve(std::string_view raw_path) const;

  const std::filesystem::path& web_root() const { return web_root_; }

 private:
  // The common case without searching: nullopt when a name differs in case, is missing, or a
  // symbolic link lies on the way (then the full resolution decides).
  std::optional<WebTarget> ResolveDirect(const std::vector<std::string>& segments, std::string_view raw_path) const;
  WebTarget CheckFile(const std::filesystem::path& path) const;
  // `base` (an existing path) followed by `names`, each matched without regard to letter case;
  // nullopt when one matches nothing.
  std::optional<std::filesystem::path> MatchNames(std::string base, const std::vector<std::string>& names) const;
  // Inside the web root and outside the data folder (both paths canonical).
  bool Allowed(const std::filesystem::path& canonical) const;
  // True when a symbolic link lies on `path` (under the web root) inside a member's folder.
  bool LinkInMemberFolder(const std::filesystem::path& path) const;

  std::filesystem::path web_root_;        // canonical
  std::filesystem::path data_dir_;        // canonical, or empty when it does not exist
  CodePage code_page_;
  FolderNames folder_names_;
};

// Whether a file name is a page the server runs (".asp", any letter case).
bool IsPageFile(const std::filesystem::path& file);

}  // namespace velmora
