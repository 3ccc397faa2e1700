#include "accounts/account_access.h"

#include "platform/variant.h"

namespace velmora {
namespace {

// A session value as a whole number; anything else (absent, text, fractions) counts as 0.
int32_t WholeNumber(const Variant& value) {
  if (value.IsEmptyOrNull() || !value.IsNumeric()) return 0;
  double number = value.ToDouble();
  if (number != static_cast<double>(static_cast<int32_t>(number))) return 0;
  return static_cast<int32_t>(number);
}

}  // namespace

Caller CallerOf(Session& session) {
  Caller caller{WholeNumber(session.Get("UserID")), WholeNumber(session.Get("UserCode"))};
  if (caller.id <= 0) return {};
  return caller;
}

bool MayActOn(Connection& connection, const Caller& caller, int32_t account_id) {
  if (caller.id <= 0 || account_id <= 0) return false;
  if (account_id == caller.id) return true;
  // The administrator's requests go on to the account's own checks (a missing row fails there).
  if (caller.level >= kAdministratorLevel) return true;
  if (caller.level < 2) return false;
  return connection
             .Scalar("select count(*) from member where id=? and m_AgentName=?",
                     {Variant(account_id), Variant(caller.id)})
             .ToLong() > 0;
}

bool MayActOnAll(Connection& connection, const Caller& caller, const std::vector<int32_t>& account_ids) {
  for (int32_t id : account_ids) {
    if (!MayActOn(connection, caller, id)) return false;
  }
  return true;
}

}  // namespace velmora
