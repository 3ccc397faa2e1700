// LockedSites: the site folders of locked members, as the front closes them. Built from the member
// rows of the installation's database (m_lock, m_lock_reason), held in memory and refreshed from
// there like the bound names (site_names.h): a request never waits for a query.
//
//   LockedSites locked(installation);                  // empty until the first refresh
//   locked.RefreshIfOlder(std::chrono::seconds(5));    // from the requests' path; never throws
//   if (std::optional<std::string> reason = locked.ReasonForPath("/Home/anna/style.css")) -> closed page
//   if (locked.ReasonForFolder("Home/anna_Eng")) -> closed page (a bound domain's folder)
//
// A locked account closes "home/<name>" (its language editions are accounts of their own, locked with
// their member), and a locked base account also "waphome/<name>", its mobile site's folder. Paths are
// the request's path as received: percent-decoded here, "\" separating like "/", empty and "."
// segments skipped, compared without regard to letter case, so that no spelling of a path of the
// folder escapes. The reason is the one given at locking ("" when none was).
// The rows are read again when the last reading is older than the age asked for or this host's
// change mark (platform/site_names_changed.h) is newer than it; the lock steps set that mark.
// Failure: a reading that fails keeps the folders read before; RefreshIfOlder returns what failed.
// Thread-safety: every operation may be called from several threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/installation.h"
#include "server/webroot/refresh_schedule.h"

namespace velmora {

class LockedSites {
 public:
  explicit LockedSites(const Installation& installation);
  // A table from given folders (lower case, "home/anna" -> reason), without a database.
  explicit LockedSites(std::unordered_map<std::string, std::string> folders);

  // The reason of the locked folder the request path lies in (the folder itself included); nullopt
  // when it lies in no locked member's folder.
  std::optional<std::string> ReasonForPath(std::string_view raw_path) const;
  // The same for a folder below the web root ("Home/anna").
  std::optional<std::string> ReasonForFolder(std::string_view folder) const;

  // Reads the rows when they are older than max_age or the change mark is newer, unless another
  // thread is reading them at that moment. Returns what failed ("" when nothing did).
  std::string RefreshIfOlder(std::chrono::steady_clock::duration max_age);
  // A page of this server has run and may have set the change mark: the next RefreshIfOlder looks.
  void CheckChangeMarkNext() { schedule_.CheckMarkNext(); }

 private:
  using Folders = std::unordered_map<std::string, std::string>;
  std::shared_ptr<const Folders> Current() const;
  void Read();

  Installation installation_;
  bool from_database_ = false;
  mutable std::mutex mutex_;
  std::shared_ptr<const Folders> folders_;
  RefreshSchedule schedule_;
};

}  // namespace velmora
