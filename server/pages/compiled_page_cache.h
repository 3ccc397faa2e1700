// CompiledPageCache: pages kept in the form the script engine runs, so that a request for a page
// that has not changed neither reads nor parses nor translates nor compiles anything.
//
//   CompiledPageCache cache;
//   std::shared_ptr<const CompiledPage> page = cache.Find(file);   // null: absent or changed
//   if (!page) cache.Store(file, page = Build(file));
//
// An entry holds the page's code page, its powers, its ScriptProgram (the parse of the page and its
// includes, the VBScript translation) and the engine's compiled form of it (or its host calls), with
// the stamps (times, size and inode) of every file it was built from, taken before the files
// were read. Find checks them (one stat per file; see file_value_cache.h) and treats an entry whose
// files changed, or any of them vanished, as absent, so a changed page or include is picked up by
// the next request.
// Thread-safety: Find and Store may be called from any thread; entries are immutable.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_value_cache.h"
#include "server/pages/host_call_script.h"
#include "server/webroot/page_policy.h"
#include "server/pages/script_program.h"

namespace velmora {

struct CompiledPage {
  CodePage code_page;
  PagePolicy policy;  // the page's powers, from where it lies (no refusal recorded)
  ScriptProgram program;
  std::optional<HostCallScript> host_calls;  // when that is all the program does (no bytecode then)
  std::string bytecode;                      // ScriptRuntime::Compile of program, else
  std::vector<FileStamp> files;              // the page and its includes
};

class CompiledPageCache {
 public:
  std::shared_ptr<const CompiledPage> Find(const std::filesystem::path& file) const {
    return files_.Find<CompiledPage>(file.native());
  }
  void Store(const std::filesystem::path& file, std::shared_ptr<const CompiledPage> page) {
    std::vector<FileStamp> stamps = page->files;
    files_.Store(file.native(), std::move(stamps), std::move(page));
  }

 private:
  FileValueCache files_;
};

}  // namespace velmora
