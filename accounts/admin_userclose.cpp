#include "accounts/admin_userclose.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "accounts/account_messages.h"
#include "accounts/id_list.h"
#include "accounts/audit_log.h"
#include "accounts/member_archive.h"
#include "accounts/member_list.h"
#include "accounts/member_lock.h"
#include "accounts/member_sites.h"
#include "framework/request_guards.h"

namespace velmora {

namespace {

constexpr std::string_view kSelectExpiredLocked =
    "Select m_name From member Where  m_expire<getdate() and  m_lock=1";
constexpr std::string_view kSelectLongExpiredLocked =
    "Select m_name From member Where  Datediff(d,m_expire,getdate())>30 and m_expire<getdate()  and m_lock=1";

// Runs one step of the sweep; a failing step is passed over so that the sweep goes on.
void PassOver(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception&) {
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
  PassOver([&] {
    MemberSites sites(*page().server);
    // The reason given on the sweep's form (optional), kept with each lock and shown on the closed sites.
    LockExpiredMembers(*page().connection, sites, 0, PageAudit(page(), kAuditLock, 0), SafeForm("reason").value_or(""));
  });
}

void Admin_userclose::DeleteMembers(std::string_view select_names) {
  std::vector<std::string> members;
  PassOver([&] { members = ReadMemberNames(select_names); });
  Connection& connection = *page().connection;
  for (const std::string& name : members) {
    // Each member is archived before anything of it is deleted (member_archive.h).
    PassOver([&] {
      Variant id = connection.Scalar("select id from member where m_name=?", {Variant(name)});
      if (id.IsEmptyOrNull()) return;
      ArchiveAndDeleteMember(connection, *page().server, page().server->installation().data_dir,
                             static_cast<int32_t>(id.ToLong()), PageAudit(page(), kAuditDelete, 0));
    });
  }
}

}  // namespace velmora
