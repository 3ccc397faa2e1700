/*
 * Hands out a stored page only while each file it was built from still matches its stamp.
 */
#include "server/compiled_page_cache.h"

namespace velmora {

std::shared_ptr<const CompiledPage> CompiledPageCache::Find(const std::filesystem::path& file) const {
  std::shared_ptr<const CompiledPage> page;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(file.native());
    if (it == pages_.end()) return nullptr;
    page = it->second;
  }
  // Runs after the lock is released, so slow file checks hold up no other thread; the shared
  // pointer keeps the page alive even if its entry goes.
  for (const FileStamp& stamp : page->files) {
    if (!stamp.Unchanged()) return nullptr;
  }
  return page;
}

void CompiledPageCache::Store(const std::filesystem::path& file, std::shared_ptr<const CompiledPage> page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pages_.size() >= kMaxEntries && pages_.find(file.native()) == pages_.end()) pages_.clear();
  pages_[file.native()] = std::move(page);
}

}  // namespace velmora
