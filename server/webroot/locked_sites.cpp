/*
 * Answers whether a path or folder belongs to a locked member, from a map of lower-case
 * two-segment folders to reasons. Read fills a new map from the member rows and swaps it in under
 * the mutex; the lookups take the current map through Current and search it without the lock.
 * RefreshIfOlder lets the schedule decide when Read runs, so that one thread at a time does so.
 * Keys and looked-up folders must be lowered the same way, or a locked folder would not be found.
 */
#include "server/webroot/locked_sites.h"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/database/connection.h"
#include "platform/site_names_changed.h"
#include "server/installation/site_connection.h"

namespace velmora {
namespace {

// In lower case, because IsEdition gets names that Lower has already been through.
constexpr std::string_view kEditionSuffixes[] = {"_big5", "_eng", "_kor", "_jap"};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsEdition(std::string_view lower_name) {
  for (std::string_view suffix : kEditionSuffixes) {
    // The name must be longer than the suffix: "anna_eng" is an edition, while an account named
    // just "_eng" counts as a base account.
    if (lower_name.size() > suffix.size() && lower_name.substr(lower_name.size() - suffix.size()) == suffix) {
      return true;
    }
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first two segments of the path, decoded and lower case ("home/anna"); "" when it has fewer.
// An escape that is malformed is kept as it is (the path resolver refuses such a path anyway).
std::string LeadingFolder(std::string_view raw_path) {
  std::vector<std::string> segments;
  std::string segment;
  auto finish = [&] {
    if (!segment.empty() && segment != ".") segments.push_back(Lower(segment));
    segment.clear();
  };
  for (size_t i = 0; i < raw_path.size() && segments.size() < 2; ++i) {
    char c = raw_path[i];
    // Decoding comes before the separator test, so "/home%2Fanna" splits like "/home/anna". Each
    // escape is decoded once: "%252F" gives the text "%2F", not a separator.
    if (c == '%' && i + 2 < raw_path.size() && HexValue(raw_path[i + 1]) >= 0 && HexValue(raw_path[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(raw_path[i + 1]) * 16 + HexValue(raw_path[i + 2]));
      i += 2;
    }
    if (c == '/' || c == '\\') {
      finish();
    } else {
      segment += c;
    }
  }
  // Closes a last segment that has no separator after it, as in "/home/anna". When the loop
  // stopped at two segments, the text is already empty and nothing is added.
  finish();
  if (segments.size() < 2) return {};
  return segments[0] + "/" + segments[1];
}

}  // namespace

LockedSites::LockedSites(const Installation& installation)
    : installation_(installation),
      from_database_(true),
      folders_(std::make_shared<Folders>()),
      schedule_(SiteNamesChangeMark(installation.data_dir)) {}

// from_database_ stays false here, so RefreshIfOlder returns at once and the given folders stay
// for good.
LockedSites::LockedSites(std::unordered_map<std::string, std::string> folders)
    : folders_(std::make_shared<Folders>(std::move(folders))), schedule_({}) {}

std::shared_ptr<const LockedSites::Folders> LockedSites::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return folders_;
}

// The folder must be exactly the two segments: "Home/anna" is found, but "/Home/anna" or
// "Home/anna/img" is not, since only letter case is evened out here.
std::optional<std::string> LockedSites::ReasonForFolder(std::string_view folder) const {
  std::shared_ptr<const Folders> folders = Current();
  if (folders->empty()) return std::nullopt;
  auto it = folders->find(Lower(folder));
  if (it == folders->end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> LockedSites::ReasonForPath(std::string_view raw_path) const {
  std::shared_ptr<const Folders> folders = Current();
  if (folders->empty()) return std::nullopt;
  const std::string folder = LeadingFolder(raw_path);
  if (folder.empty()) return std::nullopt;
  auto it = folders->find(folder);
  if (it == folders->end()) return std::nullopt;
  return it->second;
}

void LockedSites::Read() {
  // Taken before the query, so that a lock set while the rows are read counts as newer than this
  // reading.
  const RefreshSchedule::Stamp stamp = schedule_.Begin();
  SiteConnection site(installation_.web_root);
  Connection db(DatabaseConfig(installation_.data_dir, installation_.db_user, installation_.db_password));
  db.Open(site.ConnectionString());
  QueryResult rows = db.Select("select m_name, m_lock_reason from member where m_lock<>0", {});
  auto folders = std::make_shared<Folders>();
  for (const auto& row : rows.rows) {
    const std::string name = Lower(row[0].TextOrEmpty());
    // An empty name would make the key "home/", and one with a separator would not name a single
    // folder under "home".
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) continue;
    const std::string reason = row[1].TextOrEmpty();
    folders->emplace("home/" + name, reason);
    if (!IsEdition(name)) folders->emplace("waphome/" + name, reason);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_ = std::move(folders);
  }
  // Reached only when nothing above threw; a failed reading leaves both the old folders and the
  // mark it saw in place.
  schedule_.Done(stamp);
}

std::string LockedSites::RefreshIfOlder(std::chrono::steady_clock::duration max_age) {
  if (!from_database_) return {};
  // One request reads the rows; the others meanwhile go on with the folders read before.
  return schedule_.RunIfDue(max_age, [this] { Read(); });
}

}  // namespace velmora
