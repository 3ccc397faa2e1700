/*
 * Turns a request path into a regular file below the web root or into a refusal. Resolve decodes
 * the path, splits it into names and tries ResolveDirect, which answers with lstat calls alone
 * when the names stand on disk as asked. Other letter case, symbolic links and folders go on to
 * MatchNames and CheckFile. Both routes test the web root, the data folder and velmora.conf on
 * their own, so a new rule has to be added to both.
 */
#include "server/webroot/web_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/host/request_fields.h"
#include "server/webroot/page_policy.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Tried in this order: a folder holding both index.htm and default.asp answers with index.htm.
constexpr std::string_view kDefaultDocuments[] = {"index.asp", "index.htm", "index.html", "default.asp"};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

WebTarget Only(WebTarget::Kind kind) {
  WebTarget target;
  target.kind = kind;
  return target;
}

// Links are followed. A path that is missing or cannot be resolved becomes empty, which Inside
// treats as lying in no folder, so a failure here ends in a refusal.
fs::path CanonicalOrEmpty(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? fs::path() : c;
}

}  // namespace

bool IsPageFile(const fs::path& file) { return Lower(file.extension().string()) == ".asp"; }

// Both folders are made canonical once, so that Inside can compare them with canonical paths name
// by name. A data folder that does not exist stays empty and excludes nothing; a missing web root
// stops the construction.
WebPathResolver::WebPathResolver(const Installation& installation)
    : web_root_(CanonicalOrEmpty(installation.web_root)),
      data_dir_(CanonicalOrEmpty(installation.data_dir)),
      code_page_(installation.code_page) {
  if (web_root_.empty()) {
    throw Error(err::kPathNotFound, "the web root " + installation.web_root.string() + " does not exist");
  }
}

namespace {

// Compares whole names, not characters: "/srv/web2" is not inside "/srv/web", while "/srv/web"
// itself is.
bool Inside(const fs::path& canonical, const fs::path& folder) {
  // Without this test an empty folder would match at once and contain every path, so a missing
  // data folder would forbid the whole site.
  if (folder.empty() || canonical.empty()) return false;
  auto [f, c] = std::mismatch(folder.begin(), folder.end(), canonical.begin(), canonical.end());
  return f == folder.end();
}

}  // namespace

bool WebPathResolver::Allowed(const fs::path& canonical) const {
  return Inside(canonical, web_root_) && !Inside(canonical, data_dir_);
}

// Walks from the web root down one name at a time, using lstat so that a link is seen itself and
// not its target. Links outside members' folders are passed over, and the walk goes on through
// them.
bool WebPathResolver::LinkInMemberFolder(const fs::path& path) const {
  const fs::path relative = path.lexically_normal().lexically_relative(web_root_);
  if (relative.empty() || *relative.begin() == "..") return false;
  fs::path walked = web_root_;
  for (const fs::path& name : relative) {
    const fs::path parent = walked;
    walked /= name;
    struct stat st {};
    if (::lstat(walked.c_str(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) continue;
    // Where the link itself lies, with the links above it followed: a member folder, or the member
    // folder itself as a link ("home/<name>" is one), counts.
    fs::path place = CanonicalOrEmpty(parent);
    // A parent that cannot be resolved is answered as if the link were a member's, which refuses
    // the path.
    if (place.empty()) return true;
    // Only the parent is resolved and the link keeps its own name: the link home/shop is judged as
    // "/home/shop/", not as the place it points to.
    std::string web_path = "/" + (place / name).lexically_relative(web_root_).generic_string() + "/";
    if (PagePolicy::ForPage(web_path, {}).restricted()) return true;
  }
  return false;
}

std::optional<WebTarget> WebPathResolver::Resolve(std::string_view raw_path) const {
  std::optional<std::string> decoded = PercentDecode(raw_path, /*plus_is_space=*/false);
  // A "+" stays a plus sign in a path. A NUL byte would cut the name short in C calls such as
  // lstat, so that another file than the one checked could be meant.
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  std::string path = *decoded;
  // Decoding has to come before the split: in double-byte code pages such as GBK the second byte
  // of a character can be 0x5C, the backslash, and would be taken for a separator.
  if (!IsValidUtf8(path)) {
    try {
      path = code_page_.Decode(path);
    } catch (const Error&) {
      return std::nullopt;
    }
  }

  std::vector<std::string> segments;
  size_t start = 0;
  // Runs one step past the last character so that the final name is closed too: "/WAP//Index.asp"
  // gives "WAP" and "Index.asp".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      std::string segment = path.substr(start, i - start);
      start = i + 1;
      if (segment.empty() || segment == ".") continue;
      // A name made only of dots and spaces climbs or is ambiguous on some systems; none is legitimate.
      if (segment.find_first_not_of(". ") == std::string::npos) return Only(WebTarget::Kind::kForbidden);
      segments.push_back(std::move(segment));
    }
  }

  if (std::optional<WebTarget> direct = ResolveDirect(segments, raw_path)) return direct;

  std::optional<fs::path> matched = MatchNames(web_root_.string(), segments);
  if (!matched) return Only(WebTarget::Kind::kNotFound);
  const fs::path resolved = std::move(*matched);

  std::error_code ec;
  fs::file_status status = fs::status(resolved, ec);
  if (ec || !fs::exists(status)) return Only(WebTarget::Kind::kNotFound);
  if (fs::is_directory(status)) {
    // Asked before Allowed, so that a link in a member's folder is reported as not found wherever
    // it leads.
    if (LinkInMemberFolder(resolved)) return Only(WebTarget::Kind::kNotFound);
    if (!Allowed(CanonicalOrEmpty(resolved))) return Only(WebTarget::Kind::kForbidden);
    // Read from the raw path because the split has dropped empty names; only a literal "/" at the
    // end counts.
    bool slash = !raw_path.empty() && (raw_path.back() == '/');
    if (!slash) return Only(WebTarget::Kind::kFolderWithoutSlash);
    for (std::string_view name : kDefaultDocuments) {
      std::optional<fs::path> candidate = MatchNames(resolved.string(), {std::string(name)});
      // The default document may itself be a link, so it passes the same checks as a file asked
      // for by name.
      if (candidate && fs::is_regular_file(*candidate, ec)) return CheckFile(*candidate);
    }
    return Only(WebTarget::Kind::kNotFound);
  }
  return CheckFile(resolved);
}

std::optional<WebTarget> WebPathResolver::ResolveDirect(const std::vector<std::string>& segments,
                                                        std::string_view raw_path) const {
  // Every name exactly as on disk and no symbolic link on the way: the joined path is already the
  // canonical one, so it needs no case-insensitive search and no resolving of links.
  std::string joined = web_root_.string();
  struct stat st {};
  for (size_t i = 0; i < segments.size(); ++i) {
    joined += '/';
    joined += segments[i];
    // Not yet "not found": the name may exist in another letter case, which the caller searches
    // for.
    if (::lstat(joined.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return std::nullopt;
    if (i + 1 < segments.size() && !S_ISDIR(st.st_mode)) return std::nullopt;
  }
  // Without names the loop has not filled st, so the web root itself is examined here.
  if (segments.empty() && ::lstat(joined.c_str(), &st) != 0) return std::nullopt;
  const fs::path path(joined);
  if (!Allowed(path)) return Only(WebTarget::Kind::kForbidden);
  if (S_ISDIR(st.st_mode)) {
    bool slash = !raw_path.empty() && (raw_path.back() == '/');
    if (!slash) return Only(WebTarget::Kind::kFolderWithoutSlash);
    return std::nullopt;  // the default document is looked up without regard to case
  }
  if (!S_ISREG(st.st_mode)) return Only(WebTarget::Kind::kForbidden);
  if (Lower(segments.back()) == "velmora.conf") return Only(WebTarget::Kind::kForbidden);
  std::string virtual_path;
  for (const std::string& segment : segments) virtual_path += "/" + segment;
  return WebTarget{WebTarget::Kind::kFile, path, virtual_path};
}

// An exact name wins over one in another letter case, and the folder is searched only when there
// is none. lstat also accepts a dangling link; the callers sort that out when they follow it.
std::optional<fs::path> WebPathResolver::MatchNames(std::string base, const std::vector<std::string>& names) const {
  struct stat st {};
  for (const std::string& name : names) {
    std::string exact = base + "/" + name;
    if (::lstat(exact.c_str(), &st) == 0) {
      base = std::move(exact);
      continue;
    }
    std::optional<std::string> found = folder_names_.Find(base, name);
    if (!found) return std::nullopt;
    base += "/" + *found;
  }
  return fs::path(base);
}

WebTarget WebPathResolver::CheckFile(const fs::path& path) const {
  if (LinkInMemberFolder(path)) return Only(WebTarget::Kind::kNotFound);
  fs::path canonical = CanonicalOrEmpty(path);
  if (canonical.empty()) return Only(WebTarget::Kind::kNotFound);
  if (!Allowed(canonical)) return Only(WebTarget::Kind::kForbidden);
  std::error_code ec;
  if (!fs::is_regular_file(canonical, ec)) return Only(WebTarget::Kind::kForbidden);
  // Both names are tested: a link called "notes.txt" that leads to velmora.conf is refused, and so
  // is a link called velmora.conf that leads elsewhere.
  if (Lower(canonical.filename().string()) == "velmora.conf" || Lower(path.filename().string()) == "velmora.conf") {
    return Only(WebTarget::Kind::kForbidden);
  }
  fs::path relative = path.lexically_normal().lexically_relative(web_root_);
  if (relative.empty() || *relative.begin() == "..") {
    // The web root was reached through a symbolic link: name the page from the canonical path.
    relative = canonical.lexically_relative(web_root_);
  }
  return WebTarget{WebTarget::Kind::kFile, path, "/" + relative.generic_string()};
}

}  // namespace velmora
