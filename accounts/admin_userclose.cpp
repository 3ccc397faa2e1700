#include "accounts/admin_userclose.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "accounts/account_messages.h"
#include "accounts/id_list.h"
#include "accounts/audit_log.h"
#include "accounts/member_archive.h"
#include "accounts/member_editions.h"
#include "accounts/member_list.h"
#include "accounts/member_lock.h"
#include "accounts/member_sites.h"
#include "framework/request_guards.h"

namespace velmora {

namespace {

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

// A member's line of the report: its name, then each edition that went with it, tab-separated.
std::string SweptLine(const std::string& name, const std::vector<std::string>& editions) {
  std::string line = name;
  for (const std::string& edition : editions) line += "\t" + edition;
  return line;
}

}  // namespace

void Admin_userclose::OnPageStarted() {
  if (!CheckReferer() || !CheckUserLevel(6)) return;
  std::optional<std::string> cz = SafeQuery("cz");
  if (cz == "close") {
    Report(*cz, kExpiredLockedMessage, LockExpired());
  } else if (cz == "kill") {
    Report(*cz, kExpiredDeletedMessage, DeleteMembers(kSelectExpiredLocked));
  } else if (cz == "killbf") {
    Report(*cz, kExpiredDeletedMessage, DeleteMembers(kSelectLongExpiredLocked));
  }
}

void Admin_userclose::Report(std::string_view cz, std::string_view message, const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) lines += (lines.empty() ? "" : "\n") + name;
  page().session->Set(kSweepMessageKey, Variant(std::string(message)));
  page().session->Set(kSweptMembersKey, Variant(std::move(lines)));
  page().response->Redirect("Admin_userclose.asp?done=" + std::string(cz));
}

std::vector<std::string> Admin_userclose::LockExpired() {
  std::vector<std::string> names;
  PassOver([&] {
    MemberSites sites(*page().server);
    // The reason given on the sweep's form (optional), kept with each lock and shown on the closed sites.
    for (const LockedMember& locked : LockExpiredMembers(*page().connection, sites, 0, PageAudit(page(), kAuditLock, 0),
                                                         SafeForm("reason").value_or(""))) {
      names.push_back(SweptLine(locked.name, locked.editions));
    }
  });
  return names;
}

std::vector<std::string> Admin_userclose::DeleteMembers(std::string_view select_names) {
  std::vector<std::string> members;
  std::vector<std::string> deleted;
  PassOver([&] { members = ReadMemberNames(select_names); });
  Connection& connection = *page().connection;
  for (const std::string& name : members) {
    // An edition whose member is swept too goes with it (and is listed with it).
    if (IsEditionName(name) &&
        std::find(members.begin(), members.end(), name.substr(0, name.rfind('_'))) != members.end()) {
      continue;
    }
    // Each member is archived before anything of it is deleted (member_archive.h).
    PassOver([&] {
      Variant id = connection.Scalar("select id from member where m_name=?", {Variant(name)});
      if (id.IsEmptyOrNull()) return;
      std::optional<DeletedMember> gone =
          ArchiveAndDeleteMember(connection, *page().server, page().server->installation().data_dir,
                                 static_cast<int32_t>(id.ToLong()), PageAudit(page(), kAuditDelete, 0));
      if (gone) deleted.push_back(SweptLine(gone->name, gone->editions));
    });
  }
  return deleted;
}

}  // namespace velmora
