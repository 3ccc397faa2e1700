/*
 * Finds the site that a host name leads to, among names bound in the database and member names
 * under the site suffix. ReadTable turns the rows into bindings, Build makes a new table of routes
 * from them, and the table is swapped in under the mutex. Find and AllNames work on the table they
 * got from Current, which is not changed after Build. Refresh and RefreshIfOlder both reach
 * ReadTable holding the schedule's reading lock, so two readings do not overlap.
 */
#include "server/webroot/site_names.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/database/connection.h"
#include "platform/error.h"
#include "platform/site_names_changed.h"
#include "server/installation/site_connection.h"

namespace velmora {
namespace {

constexpr std::string_view kEditionSuffixes[] = {"_Big5", "_Eng", "_Kor", "_Jap"};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  // Strictly longer, so that a base name of at least one character is left once the tail is cut
  // off.
  return text.size() > tail.size() && Lower(text.substr(text.size() - tail.size())) == Lower(tail);
}

// The edition suffix of an account's name ("shop_Eng" -> "_Eng"), "" for a base account.
std::string_view EditionOf(std::string_view member) {
  for (std::string_view suffix : kEditionSuffixes) {
    // Returns the spelling of the list, not the member's: "shop_ENG" gives "_Eng". Only the length
    // is the same, which is what the callers cut by.
    if (EndsWithNoCase(member, suffix)) return suffix;
  }
  return {};
}

}  // namespace

struct SiteNames::Table {
  std::unordered_map<std::string, SiteRoute> by_name;    // bound primary and alias names
  std::unordered_map<std::string, SiteRoute> by_member;  // lower-case member name -> its site (site_suffix)
  std::vector<std::string> all;                          // sorted
};

namespace {

// For member "shop_Eng" the edition is "_Eng" and the folder "Home/shop_Eng"; cutting 4 of 8
// characters leaves "shop", so the mobile folder is "waphome/shop". A base account has an empty
// edition and keeps its whole name.
SiteRoute RouteOf(const SiteBinding& b, std::string primary) {
  SiteRoute route;
  route.kind = b.alias ? SiteRoute::Kind::kAlias : SiteRoute::Kind::kPrimary;
  route.name = b.name;
  route.primary = std::move(primary);
  route.member_id = b.member_id;
  route.member = b.member;
  route.edition = std::string(EditionOf(b.member));
  route.folder = "Home/" + b.member;
  const std::string base = b.member.substr(0, b.member.size() - route.edition.size());
  route.mobile_folder = "waphome/" + base;
  // 0 means that no base account was found; the account then stands in for its own base.
  route.mobile_member_id = b.base_member_id != 0 ? b.base_member_id : b.member_id;
  return route;
}

}  // namespace

SiteNames::SiteNames(const Installation& installation)
    : installation_(installation),
      web_root_(installation.web_root),
      site_suffix_(Lower(installation.site_suffix)),
      from_database_(true),
      table_(std::make_shared<Table>()),
      schedule_(SiteNamesChangeMark(installation.data_dir)) {}

// No members are passed to Build, so by_member stays empty and Find knows the bound names only.
SiteNames::SiteNames(std::vector<SiteBinding> bindings, std::string site_suffix)
    : site_suffix_(Lower(site_suffix)), table_(Build(std::move(bindings), {})), schedule_({}) {}

SiteNames::~SiteNames() = default;

std::shared_ptr<const SiteNames::Table> SiteNames::Build(std::vector<SiteBinding> bindings,
                                                          std::vector<SiteBinding> members) const {
  auto table = std::make_shared<Table>();
  // The primary name of each account, for its aliases (an alias without one redirects nowhere and
  // answers like an unbound name).
  std::unordered_map<long, std::string> primary_of;
  // A pass of its own, because an alias may come before its primary in the rows. If an account has
  // several primaries, the last one becomes the target of its aliases.
  for (const SiteBinding& b : bindings) {
    if (!b.alias) primary_of[b.member_id] = b.name;
  }
  for (const SiteBinding& b : bindings) {
    auto primary = primary_of.find(b.member_id);
    if (primary == primary_of.end()) continue;
    table->by_name.emplace(b.name, RouteOf(b, primary->second));
    table->all.push_back(b.name);
  }
  // The order of the rows is not fixed by the query; sorting lets ReadTable compare two lists of
  // names directly.
  std::sort(table->all.begin(), table->all.end());
  for (const SiteBinding& m : members) {
    // Member "Shop" with suffix "site.test" gets "shop.site.test". This is both name and primary,
    // and the kind that RouteOf chose is replaced, as it knows only aliases and primaries.
    SiteRoute route = RouteOf(m, Lower(m.member) + "." + site_suffix_);
    route.kind = SiteRoute::Kind::kSuffix;
    route.name = route.primary;
    table->by_member.emplace(Lower(m.member), std::move(route));
  }
  return table;
}

std::shared_ptr<const SiteNames::Table> SiteNames::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_;
}

// The host is compared as given while the keys read from the database are lower case, so the
// caller must pass it in lower case and without a port. A bound name goes before a member name
// under the suffix.
std::optional<SiteRoute> SiteNames::Find(std::string_view host) const {
  std::shared_ptr<const Table> table = Current();
  if (auto it = table->by_name.find(std::string(host)); it != table->by_name.end()) return it->second;
  // With suffix "site.test" (9), "shop.site.test" (14) has its dot at index 4 and the label
  // "shop". The size test demands a label of at least one character and keeps the index below from
  // running under 0.
  if (!site_suffix_.empty() && host.size() > site_suffix_.size() + 1 &&
      host.substr(host.size() - site_suffix_.size()) == site_suffix_ &&
      host[host.size() - site_suffix_.size() - 1] == '.') {
    std::string_view label = host.substr(0, host.size() - site_suffix_.size() - 1);
    if (label.find('.') != std::string_view::npos) return std::nullopt;
    if (auto it = table->by_member.find(std::string(label)); it != table->by_member.end()) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> SiteNames::AllNames() const { return Current()->all; }

// Unlike RefreshIfOlder, this waits for a reading in progress, then reads whatever the age, and
// lets errors through to the caller.
void SiteNames::Refresh() {
  if (!from_database_) return;
  std::unique_lock<std::mutex> reading = schedule_.Reading();
  ReadTable();
}

void SiteNames::ReadTable() {
  // Taken before the queries, so that a mark set while they run makes a later call read again.
  const RefreshSchedule::Stamp stamp = schedule_.Begin();

  SiteConnection site(web_root_);
  Connection db(DatabaseConfig(installation_.data_dir, installation_.db_user, installation_.db_password));
  db.Open(site.ConnectionString());
  QueryResult rows = db.Select(
      "select d.d_name, d.d_kind, m.id, m.m_name from site_domain d join member m on m.id = d.m_id", {});
  std::vector<SiteBinding> members;
  std::unordered_map<std::string, long> base_ids;
  // Editions' mobile sites are their base member's: the ids of every account are read once.
  QueryResult accounts = db.Select("select id, m_name from member where m_level=1", {});
  // emplace keeps the first id when two names differ only in letter case.
  for (const auto& row : accounts.rows) base_ids.emplace(Lower(row[1].TextOrEmpty()), row[0].ToLong());
  // Cuts the edition and looks up the rest: "shop_Eng" gives the id of "shop", and a base account
  // gives its own. 0 tells RouteOf to fall back to the member's id.
  auto base_id = [&](const std::string& member) -> long {
    const std::string_view edition = EditionOf(member);
    auto it = base_ids.find(Lower(std::string_view(member).substr(0, member.size() - edition.size())));
    return it == base_ids.end() ? 0 : it->second;
  };
  std::vector<SiteBinding> bindings;
  for (const auto& row : rows.rows) {
    SiteBinding b;
    b.name = Lower(row[0].TextOrEmpty());
    b.alias = row[1].ToLong() != 0;
    b.member_id = row[2].ToLong();
    b.member = row[3].TextOrEmpty();
    b.base_member_id = base_id(b.member);
    bindings.push_back(std::move(b));
  }
  // Without a suffix Find does not look at member names, so their routes are not built.
  if (!site_suffix_.empty()) {
    for (const auto& row : accounts.rows) {
      SiteBinding m;
      m.member_id = row[0].ToLong();
      m.member = row[1].TextOrEmpty();
      m.base_member_id = base_id(m.member);
      members.push_back(std::move(m));
    }
  }
  std::shared_ptr<const Table> table = Build(std::move(bindings), std::move(members));
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Must come before the move, which empties table. Only the bound names are compared: a name
    // that moves to another member gets its new route without a call of changed_.
    changed = table->all != table_->all;
    table_ = std::move(table);
  }
  schedule_.Done(stamp);
  // Called after mutex_ is released, so the callback can use Find and AllNames and sees the new
  // table. The reading lock is still held, so it must not call Refresh, which would wait for that
  // same lock.
  if (changed && changed_) changed_();
}

std::string SiteNames::RefreshIfOlder(std::chrono::steady_clock::duration max_age) {
  if (!from_database_) return {};
  // One request reads the table; the others meanwhile go on with the names read before.
  return schedule_.RunIfDue(max_age, [this] { ReadTable(); });
}

}  // namespace velmora
