/*
 * Keeps one counter per file path, which Record moves and OnlyReads compares with kRunsToLearn.
 */
#include "server/http/reading_pages.h"

namespace velmora {

bool ReadingPages::OnlyReads(const std::filesystem::path& file) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = runs_.find(file.native());
  return it != runs_.end() && it->second >= kRunsToLearn;
}

void ReadingPages::Record(const std::filesystem::path& file, bool changed_session) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (runs_.size() >= kMaxPages && runs_.find(file.native()) == runs_.end()) runs_.clear();
  int& runs = runs_[file.native()];
  if (changed_session) {
    // At -1 the counter fails the range test below, so later unchanged runs cannot raise it again.
    runs = -1;
  } else if (runs >= 0 && runs < kRunsToLearn) {
    ++runs;
  }
}

}  // namespace velmora
