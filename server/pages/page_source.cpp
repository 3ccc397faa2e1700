/*
 * Flattens a page and its nested includes into one list of segments in page order. LoadPageSource
 * checks the page against the canonical web root, settles the code page and hands the bytes to
 * Loader::Load. Load parses a file and calls Include at each include, which finds the target
 * through ResolveUnderRoot and calls Load again, depth first. The Loader carries the shared state
 * of one load: its root and code page must be set before Load, and an error abandons it whole.
 */
#include "server/pages/page_source.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxIncludeDepth = 32;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Any failure to open, not just a missing file, is reported as kFileNotFound.
  if (!in) throw Error(err::kFileNotFound, "cannot read " + path.string(), "page");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Empty parts are dropped, so a leading, doubled or trailing separator changes nothing:
// "/inc//a.asp" gives "inc", "a.asp".
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Compares whole path components, not characters, so "/srv/web2" is not within "/srv/web". Both
// paths must be canonical, since ".." and links are not resolved here.
bool IsWithin(const fs::path& path, const fs::path& root) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

std::string WebPath(const fs::path& path, const fs::path& root) {
  std::string rel = path.lexically_relative(root).generic_string();
  return "/" + rel;
}

struct Loader {
  fs::path root;  // canonical web root
  CodePage code_page;
  PageSource source;
  std::vector<fs::path> stack;  // canonical paths of the files being loaded
  // Null places no restriction on includes.
  const PagePolicy* policy = nullptr;

  std::string Decode(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      return CodePage::Utf8().Decode(std::string_view(bytes).substr(3));
    }
    return code_page.Decode(bytes);
  }

  // Loads a file; `bytes` are the page's own, already read (empty for an include).
  void Load(const fs::path& path, const std::string& web_path, std::string bytes = {}, FileStamp stamp = {}) {
    std::string text;
    try {
      // A stamp that does not exist means the caller passed no bytes. Stamping before reading
      // means a change in between leaves the older stamp, which can still be told from the changed
      // file.
      if (!stamp.exists) {
        stamp = FileStamp::Of(path);
        bytes = ReadBytes(path);
      }
      text = Decode(bytes);
    } catch (const Error& e) {
      throw Error(e.number(), web_path + ": " + e.description(), "page");
    }
    bytes.clear();
    AspFile parsed = ParseAsp(text, web_path);
    // An index, not a reference: includes append to source.files while this file's segments are
    // still being handled. A page with text, an include and more text gives parts of files 0, 1,
    // 0.
    size_t index = source.files.size();
    // Only the language is taken from an include's own directive; its CODEPAGE is not consulted.
    source.files.push_back(
        {path, web_path, parsed.directive.language.value_or(ScriptLanguage::kVbScript), std::move(stamp)});
    stack.push_back(fs::canonical(path));
    for (AspSegment& segment : parsed.segments) {
      if (segment.kind == AspSegment::Kind::kInclude) {
        Include(path, web_path, segment);
      } else {
        source.parts.push_back({index, std::move(segment)});
      }
    }
    // Only files still open count as a cycle, so the same file may be included twice in a row.
    stack.pop_back();
  }

  void Include(const fs::path& includer, const std::string& includer_web, const AspSegment& segment) {
    auto fail = [&](int32_t number, const std::string& what) {
      throw Error(number, includer_web + ", line " + std::to_string(segment.line) + ": " + what, "page");
    };
    // The page itself is on the stack, so at most 32 files are open at once, the page among them.
    if (static_cast<int>(stack.size()) >= kMaxIncludeDepth) {
      fail(err::kInvalidProcedureCall, "includes nested too deeply");
    }
    std::string relative;
    if (segment.include_virtual && !segment.text.empty() &&
        (segment.text[0] == '/' || segment.text[0] == '\\')) {
      relative = segment.text;
    } else {
      // For "/home/anna/index.asp", "../inc/a.asp" becomes "home/anna/../inc/a.asp", which
      // resolves to "home/inc/a.asp".
      relative = includer.parent_path().lexically_relative(root).generic_string() + "/" + segment.text;
    }
    std::optional<fs::path> found;
    try {
      found = ResolveUnderRoot(root, relative);
    } catch (const Error& e) {
      fail(e.number(), "the include '" + segment.text + "' leaves the web root");
    }
    // A folder is refused too, which also catches an empty include name, as that resolves to the
    // includer's folder.
    if (!found || !fs::is_regular_file(*found)) {
      fail(err::kFileNotFound, "the included file '" + segment.text + "' does not exist");
    }
    fs::path canonical = fs::canonical(*found);
    // The policy judges the canonical path, so neither a link nor different letter case hides
    // which file would be read.
    if (policy && !policy->AllowsInclude(WebPath(canonical, root))) {
      fail(err::kPermissionDenied, "member page policy: the include '" + segment.text + "' (" +
                                       WebPath(canonical, root) + ") is not allowed for the pages of " +
                                       policy->member_folder());
    }
    for (const fs::path& open : stack) {
      if (open == canonical)
        fail(err::kInvalidProcedureCall, "the include '" + segment.text + "' includes itself");
    }
    Load(*found, WebPath(*found, root));
  }
};

}  // namespace

std::optional<fs::path> ResolveUnderRoot(const fs::path& root, std::string_view relative) {
  std::vector<std::string> parts;
  // ".." is applied to the text before the disk is touched: "x/../inc" works even if "x" does not
  // exist, while "../inc" throws because no part is left to remove.
  for (std::string& part : SplitPath(relative)) {
    if (part == ".") continue;
    if (part == "..") {
      if (parts.empty()) {
        throw Error(err::kPermissionDenied, "the path '" + std::string(relative) + "' leaves the web root",
                    "page");
      }
      parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  fs::path current = root;
  std::error_code ec;
  for (const std::string& part : parts) {
    fs::path exact = current / part;
    // An exact name wins over one differing in case and saves the folder scan.
    if (fs::exists(fs::symlink_status(exact, ec))) {
      current = exact;
      continue;
    }
    std::optional<fs::path> match;
    // An unreadable folder, or a file in a folder's place, sets ec and ends as no match. Among
    // several names differing only in case, the folder's listing order decides.
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      if (EqualsIgnoreCase(it->path().filename().string(), part)) {
        match = it->path();
        break;
      }
    }
    if (!match) return std::nullopt;
    current = *match;
  }
  // The text check above cannot see symbolic links, so the resolved target is checked as well.
  fs::path canonical = fs::weakly_canonical(current, ec);
  if (ec || !IsWithin(canonical, fs::canonical(root))) {
    throw Error(err::kPermissionDenied, "the path '" + std::string(relative) + "' leaves the web root",
                "page");
  }
  // The unresolved path is returned, so a linked file's own relative includes start from the
  // folder holding the link.
  return current;
}

CodePage PageCodePageOf(const fs::path& file, const CodePage& installation_code_page) {
  std::string bytes = ReadBytes(file);
  // The directive is sought in the raw bytes, because the code page needed to decode them is not
  // known yet.
  AspDirective directive = FindDirective(bytes, file.filename().string());
  if (directive.code_page) return CodePageFromNumber(*directive.code_page);
  return installation_code_page;
}

PageSource LoadPageSource(const fs::path& web_root, const fs::path& file,
                          const CodePage& installation_code_page, const PagePolicy* policy) {
  Loader loader;
  loader.policy = policy;
  std::error_code ec;
  loader.root = fs::canonical(web_root, ec);
  if (ec) throw Error(err::kPathNotFound, "the web root " + web_root.string() + " does not exist", "page");
  // weakly_canonical accepts a missing file, so a missing page outside the root gives
  // kPermissionDenied and one inside gives kFileNotFound below.
  fs::path page = fs::weakly_canonical(file, ec);
  if (ec || !IsWithin(page, loader.root)) {
    throw Error(err::kPermissionDenied, "the page " + file.string() + " lies outside the web root", "page");
  }
  if (!fs::is_regular_file(page)) {
    throw Error(err::kFileNotFound, "the page " + WebPath(page, loader.root) + " does not exist", "page");
  }
  // The page is read once: its directive gives the code page the page and its includes are read in.
  FileStamp stamp = FileStamp::Of(page);
  std::string bytes = ReadBytes(page);
  AspDirective directive = FindDirective(bytes, page.filename().string());
  loader.code_page = directive.code_page ? CodePageFromNumber(*directive.code_page) : installation_code_page;
  loader.source.code_page = loader.code_page;
  loader.Load(page, WebPath(page, loader.root), std::move(bytes), std::move(stamp));
  // A member is not moved implicitly on return; without std::move every part would be copied.
  return std::move(loader.source);
}

}  // namespace velmora
