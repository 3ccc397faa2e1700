// ReadingPages: the pages this server has seen leave a visitor's session as they found it, so that a
// session's requests for them may run side by side (session_turns.h: shared turns).
//
//   ReadingPages pages;
//   bool shared = is_get && pages.OnlyReads(file);   // before the page, to choose its turn
//   pages.Record(file, session_changed);              // after a run with a session it found
//
// A page counts as one that only reads once it has run kRunsToLearn times with a session and left
// its values, request token and login name unchanged every time, and no time changed one; a run
// that changes the session makes it a page that writes for good (the record is kept for the
// server's life). So a page writing a session value runs alone in its session's line from its first
// write on. What is not covered: a page that writes only in rare cases (it has been seen to read
// only) may, when it does write, run beside another request of the same session that started
// earlier; that write is kept, it is the other request's answer that did not wait for it.
// Thread-safety: every operation may be called from several threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora {

class ReadingPages {
 public:
  static constexpr int kRunsToLearn = 3;
  // How many pages are remembered; past that, the records start over (every page then waits for
  // its turn again until learnt anew).
  static constexpr size_t kMaxPages = 4096;

  bool OnlyReads(const std::filesystem::path& file) const;
  void Record(const std::filesystem::path& file, bool changed_session);

 private:
  mutable std::mutex mutex_;
  // Runs seen to leave the session unchanged, or -1 for a page seen to change it.
  std::unordered_map<std::string, int> runs_;
};

}  // namespace velmora
