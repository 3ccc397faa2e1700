/*
 * Settles which member's site the current request works on, or refuses it. TakeSiteOwner goes from
 * the session to the requested id, then through MayWorkOnSite, and reads the member's name only
 * after that check has passed. On every refusal ShowError has already been called when nullopt
 * comes back, so the calling page only has to return.
 */
#include "tools/site_owner.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "framework/page_context.h"
#include "framework/request_guards.h"
#include "framework/sent_value.h"
#include "tools/typed_text.h"
#include "platform/database/connection.h"
#include "platform/host/request.h"

namespace velmora {
namespace {

bool IsPlainFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<int32_t> ParsePlainId(const std::string& text) {
  // Nine digits give at most 999999999, which fits int32_t, so the loop below cannot overflow.
  // "007" passes as 7, and "0" passes as 0.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int32_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return id;
}

bool MayWorkOnSite(Connection& connection, const Caller& caller, int32_t account_id) {
  if (MayActOn(connection, caller, account_id)) return true;
  if (caller.id <= 0 || account_id <= 0) return false;
  Variant own = connection.Scalar("select m_name from member where id=?", {Variant(caller.id)});
  Variant other = connection.Scalar("select m_name from member where id=?", {Variant(account_id)});
  if (own.IsEmptyOrNull() || other.IsEmptyOrNull()) return false;
  const std::string base = own.TextOrEmpty();
  const std::string name = other.TextOrEmpty();
  // The match runs one way: "anna" reaches "anna_Eng", but "anna_Eng" reaches neither "anna" nor
  // "anna_Big5".
  for (const char* suffix : {"_Big5", "_Eng", "_Kor", "_Jap"}) {
    if (!base.empty() && name == base + suffix) return true;
  }
  return false;
}

std::optional<SiteOwner> TakeSiteOwner() {
  PageContext& page = CurrentPage();
  if (!IsLoggedIn(*page.session)) {
    ShowError(kNotLoggedInMessage);
    return std::nullopt;
  }
  const Caller caller = CallerOf(*page.session);
  std::string named = SentValue(*page.request, "m_id").value_or("");
  // An empty m_id counts as absent and means the caller's own account; a malformed one such as
  // "12a" leaves id unset and is refused below, not replaced by the caller's id.
  std::optional<int32_t> id = named.empty() ? std::optional<int32_t>(caller.id) : ParsePlainId(named);
  if (!id || !MayWorkOnSite(*page.connection, caller, *id)) {
    ShowError(kNoAccessMessage);
    return std::nullopt;
  }
  Variant name = page.connection->Scalar("select m_name from member where id=?", {Variant(*id)});
  SiteOwner owner{*id, name.IsEmptyOrNull() ? std::string() : name.TextOrEmpty()};
  // An account without a row or name arrives here as "" and is refused too, so a returned owner
  // always has a name usable as one path segment.
  if (!IsPlainFolderName(owner.name)) {
    ShowError(kNoAccessMessage);
    return std::nullopt;
  }
  return owner;
}

std::string SiteTemplet(Connection& connection, int32_t member_id) {
  Variant templet = connection.Scalar("select w_templet from website where m_id=?", {Variant(member_id)});
  return templet.IsEmptyOrNull() ? std::string() : TrimTypedText(templet.TextOrEmpty());
}

}  // namespace velmora
