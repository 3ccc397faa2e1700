/*
 * Runs one of three bulk operations on members past their term, picked by the query string once
 * the referer and level guards pass. Names are read first, site folders are handled next through
 * MemberSites, and the database rows change last, because the names can only be found while the
 * rows are in their old state. Folder and database steps go through PassOver, so the closing
 * message reports that the run ended, not that each step succeeded.
 */
#include "accounts/admin_userclose.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "accounts/account_messages.h"
#include "accounts/id_list.h"
#include "accounts/member_list.h"
#include "accounts/member_sites.h"
#include "framework/request_guards.h"

namespace velmora {

namespace {

// Keep this condition equal to the one in kLockExpiredActive: this statement picks the sites to
// close, that one the rows to lock.
constexpr std::string_view kSelectExpiredActive =
    "Select m_name From member Where m_expire<getdate() and  m_lock=0";
constexpr std::string_view kLockExpiredActive =
    "Update member Set m_lock=1  Where m_expire<getdate() and  m_lock=0";
constexpr std::string_view kSelectExpiredLocked =
    "Select m_name From member Where  m_expire<getdate() and  m_lock=1";
// Datediff counts midnights crossed: an expiry on 1 March gives 30 on 31 March, which is not
// selected, and 31 on 1 April, which is.
constexpr std::string_view kSelectLongExpiredLocked =
    "Select m_name From member Where  Datediff(d,m_expire,getdate())>30 and m_expire<getdate()  and m_lock=1";

// Runs one step of the sweep; a failing step is passed over so that the sweep goes on.
void PassOver(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Calls run(placeholders, params) for the values in slices small enough for one statement.
template <typename T>
void InSlices(const std::vector<T>& values,
              const std::function<void(const std::string&, const std::vector<Variant>&)>& run) {
  // With a limit of 100, 250 values would go out as 100, 100 and 50; an empty vector never calls
  // run.
  for (size_t start = 0; start < values.size(); start += kMaxListParameters) {
    size_t count = std::min(kMaxListParameters, values.size() - start);
    std::vector<Variant> params(values.begin() + start, values.begin() + start + count);
    run(Placeholders(count), params);
  }
}

}  // namespace

void Admin_userclose::OnPageStarted() {
  if (!CheckReferer() || !CheckUserLevel(6)) return;
  std::optional<std::string> cz = SafeQuery("cz");
  if (cz == "close") {
    LockExpired();
    ShowError(kExpiredLockedMessage);
  } else if (cz == "kill") {
    DeleteMembers(kSelectExpiredLocked);
    ShowError(kExpiredDeletedMessage);
  } else if (cz == "killbf") {
    DeleteMembers(kSelectLongExpiredLocked);
    ShowError(kExpiredDeletedMessage);
  }
}

void Admin_userclose::LockExpired() {
  std::vector<std::string> names;
  PassOver([&] { names = ReadMemberNames(kSelectExpiredActive); });
  PassOver([&] {
    // The outer guard covers building MemberSites and the inner one each site, so one folder that
    // fails does not keep the others open.
    MemberSites sites(*page().server);
    for (const std::string& name : names) PassOver([&] { sites.CloseSite(name); });
  });
  PassOver([&] { page().connection->Execute(kLockExpiredActive); });
}

void Admin_userclose::DeleteMembers(std::string_view select_names) {
  std::vector<std::string> members;
  PassOver([&] { members = ReadMemberNames(select_names); });
  std::set<std::string> names;
  PassOver([&] {
    MemberSites sites(*page().server);
    for (const std::string& name : members) {
      PassOver([&] { sites.DeleteSite(name); });
      for (std::string_view suffix : kEditionSuffixes) {
        PassOver([&] { sites.DeleteSite(name + std::string(suffix)); });
      }
    }
  });
  // The set drops duplicates: when "abc" and "abc_Eng" are both selected, "abc_Eng" comes in twice
  // but is looked up once.
  for (const std::string& name : members) {
    names.insert(name);
    for (std::string_view suffix : kEditionSuffixes) names.insert(name + std::string(suffix));
  }
  DeleteRowsOf(names);
}

void Admin_userclose::DeleteRowsOf(const std::set<std::string>& names) {
  Connection& connection = *page().connection;
  std::vector<int32_t> ids;
  std::vector<std::string> name_list(names.begin(), names.end());
  // One guard spans all slices here: a failing select ends the look-up, and the ids gathered so
  // far are still deleted.
  PassOver([&] {
    InSlices<std::string>(name_list, [&](const std::string& marks, const std::vector<Variant>& params) {
      QueryResult rows = connection.Select("select id from member where m_name in (" + marks + ")", params);
      for (const auto& row : rows.rows) ids.push_back(row.front().ToLong());
    });
  });
  if (ids.empty()) return;
  // Each entry is a table with its key column, so "menu where m_id" becomes "delete from menu
  // where m_id in (...)". The ids had to be collected beforehand, since the first entry removes
  // the rows that link names to ids.
  for (std::string_view table_and_key : {"member where id", "website where m_id", "menu where m_id"}) {
    InSlices<int32_t>(ids, [&](const std::string& marks, const std::vector<Variant>& params) {
      PassOver([&] {
        connection.Execute("delete from " + std::string(table_and_key) + " in (" + marks + ")", params);
      });
    });
  }
}

}  // namespace velmora
