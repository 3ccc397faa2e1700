// PageSource: a page file with its includes resolved, as one ordered list of parts, each knowing the
// file it came from and that file's language.
//
//   PageSource src = LoadPageSource(web_root, web_root / "home/anna/index.asp", CodePage());
//   for (const PageSource::Part& p : src.parts) ... src.files[p.file].web_path ...
//
// Include paths: file="x" is relative to the folder of the including file; virtual="/x" is relative
// to the web root (virtual="x" without "/" like file="x"). Every name is matched without regard to
// letter case against what exists on disk. Files are decoded in the page's code page: the CODEPAGE of
// the page's own directive, else the installation's; a file beginning with the UTF-8 byte-order mark
// is read as UTF-8.
//
// Failure (velmora::Error naming the file and line of the include): a missing file
// (kFileNotFound), a path leaving the web root or reaching outside it through a symbolic link
// (kPermissionDenied), an include cycle or includes nested deeper than 32 (kInvalidProcedureCall),
// undecodable bytes (kTypeMismatch), and the syntax errors of ParseAsp.
// Thread-safety: pure function over the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_value_cache.h"
#include "server/pages/asp_parser.h"
#include "server/webroot/page_policy.h"

namespace velmora {

struct PageSource {
  struct File {
    std::filesystem::path path;  // physical, as found on disk
    std::string web_path;        // "/home/anna/const.asp", for messages
    ScriptLanguage language = ScriptLanguage::kVbScript;
    FileStamp stamp;             // taken before the file was read
  };
  struct Part {
    size_t file = 0;     // index into files
    AspSegment segment;  // never kInclude: includes are replaced by the included file's parts
  };

  // files[0] is the page itself; each inclusion adds an entry, also when a file is included twice.
  std::vector<File> files;
  std::vector<Part> parts;
  CodePage code_page;  // the code page the files were read in
};

// The code page of a page: its directive's CODEPAGE, else `installation_code_page`.
CodePage PageCodePageOf(const std::filesystem::path& file, const CodePage& installation_code_page);

// REQUIRES: `file` lies inside `web_root` (else kPermissionDenied). With a `policy`, an include it
// does not allow (PagePolicy::AllowsInclude, at any depth) fails with kPermissionDenied.
PageSource LoadPageSource(const std::filesystem::path& web_root, const std::filesystem::path& file,
                          const CodePage& installation_code_page, const PagePolicy* policy = nullptr);

// The existing path under `root` that matches `relative` (parts separated by "/" or "\") without
// regard to letter case; ".." and "." are applied first and may not leave `root`. Returns nullopt
// when a part does not exist; throws kPermissionDenied when the path leaves `root`.
std::optional<std::filesystem::path> ResolveUnderRoot(const std::filesystem::path& root,
                                                      std::string_view relative);

}  // namespace velmora
