// SiteNames: the domain names bound to members' sites, as the front routes by them and the
// certificate manager asks for them. Built from the table site_domain of the installation's database
// (which every host on that database shares), held in memory and refreshed from there: a request
// never waits for a query.
//
//   SiteNames names(installation);                     // empty until the first Refresh
//   names.Refresh();                                   // reads site_domain (throws on failure)
//   std::optional<SiteRoute> r = names.Find("www.dora-garden.cn");
//   if (r && r->kind == SiteRoute::Kind::kAlias) -> 301 to r->primary
//   if (r) -> serve the folder r->folder as the root of the site
//   std::vector<std::string> all = names.AllNames();   // every bound primary and alias name
//
// Find takes a host already normalized (HostOfHeader: lower case, no port, no trailing dot) and
// answers for a bound primary name, a bound alias, and, when the installation sets site_suffix,
// "<member>.<suffix>" for every member's site (kind kSuffix; its member's name lower case). Names
// are as NormalizeDomainName stores them.
// The table is read again by Refresh; RefreshIfOlder(age) does so when the last reading is older
// or the panel's binding page on this host marked a change (platform/site_names_changed.h); the front
// calls it from its requests' path, so the names are at most a few seconds old.
// OnChange: called (on the thread that read the table) after a reading whose names differ from the
// ones before, so that certificates are ordered for a newly bound name at once.
// Failure: Refresh throws velmora::Error when the database cannot be read; the names read before stay.
// Thread-safety: every operation may be called from several threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installation.h"
#include "server/webroot/refresh_schedule.h"

namespace velmora {

struct SiteRoute {
  enum class Kind { kPrimary, kAlias, kSuffix };
  Kind kind = Kind::kPrimary;
  std::string name;          // the name asked for
  std::string primary;       // the name the site answers at; an alias redirects there
  long member_id = 0;        // the account whose site is served (an edition has an account of its own)
  std::string member;        // its name as in member.m_name, "shop" or the edition "shop_Eng"
  std::string edition;       // "" for the base site, else the edition's suffix: "_Big5", "_Eng", "_Kor", "_Jap"
  std::string folder;        // the site's folder below the web root: "Home/" + member
  std::string mobile_folder; // the mobile site's folder below the web root: "waphome/" + base member
  long mobile_member_id = 0; // the account of the mobile site: the base member's id
};

// One row of site_domain joined to its member, as Refresh reads it.
struct SiteBinding {
  std::string name;
  bool alias = false;
  long member_id = 0;
  std::string member;
  long base_member_id = 0;   // the account of the base site (the member itself for the base edition)
};

class SiteNames {
 public:
  explicit SiteNames(const Installation& installation);
  // A table from given rows, without a database (Refresh then does nothing).
  SiteNames(std::vector<SiteBinding> bindings, std::string site_suffix);
  ~SiteNames();

  std::optional<SiteRoute> Find(std::string_view host) const;
  std::vector<std::string> AllNames() const;

  void Refresh();
  // Refresh when the last reading is older than max_age or the change mark is newer than it, unless
  // another thread is reading the table at that moment (this call then keeps the names read before).
  // Errors are not thrown: the old names stay, the next try waits for max_age again, and the
  // returned text says what failed ("" when nothing did).
  std::string RefreshIfOlder(std::chrono::steady_clock::duration max_age);
  // A page of this server has run and may have set the change mark: the next RefreshIfOlder looks.
  void CheckChangeMarkNext() { schedule_.CheckMarkNext(); }
  // REQUIRES: before the names are used from several threads.
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  struct Table;
  std::shared_ptr<const Table> Current() const;
  // Reads site_domain and puts the new table in place; one caller at a time (schedule_).
  void ReadTable();
  // members: every member account, for "<member>.<suffix>" (empty without site_suffix).
  std::shared_ptr<const Table> Build(std::vector<SiteBinding> bindings, std::vector<SiteBinding> members) const;

  Installation installation_;
  std::filesystem::path web_root_;
  std::string site_suffix_;
  bool from_database_ = false;
  mutable std::mutex mutex_;
  std::shared_ptr<const Table> table_;
  RefreshSchedule schedule_;
  std::function<void()> changed_;
};

}  // namespace velmora
