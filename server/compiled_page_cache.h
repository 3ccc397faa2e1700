// CompiledPageCache: pages kept in the form the script engine runs, so that a request for a page
// that has not changed neither reads nor parses nor translates nor compiles anything.
//
//   CompiledPageCache cache;
//   std::shared_ptr<const CompiledPage> page = cache.Find(file);   // null: absent or changed
//   if (!page) cache.Store(file, page = Build(file));
//
// An entry holds the page's code page, its ScriptProgram (the parse of the page and its includes,
// the VBScript translation) and the engine's compiled form of it, and the modification time and
// size of every file it was built from, as they were before the files were read. Find checks them
// (one stat per file) and treats an entry whose files changed, or any of them vanished, as absent,
// so a changed page or include is picked up by the next request.
// At most kMaxEntries pages are kept; when a new one would pass that, the cache starts anew.
// Thread-safety: Find and Store may be called from any thread; entries are immutable.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/code_page.h"
#include "server/page_source.h"
#include "server/script_program.h"

namespace velmora {

struct CompiledPage {
  CodePage code_page;
  ScriptProgram program;
  std::string bytecode;          // ScriptRuntime::Compile of program
  std::vector<FileStamp> files;  // the page and its includes
};

class CompiledPageCache {
 public:
  static constexpr size_t kMaxEntries = 4096;

  std::shared_ptr<const CompiledPage> Find(const std::filesystem::path& file) const;
  void Store(const std::filesystem::path& file, std::shared_ptr<const CompiledPage> page);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const CompiledPage>> pages_;
};

}  // namespace velmora
