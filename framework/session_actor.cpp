#include "framework/session_actor.h"

#include <cmath>
#include <exception>

#include "framework/audit_row.h"

namespace velmora {
namespace {

constexpr int kAdministratorLevel = 6;

// A session's level value ("UserCode", "OperatorCode") as a whole number; 0 when it is none.
int LevelOf(const Variant& value) {
  try {
    if (value.IsEmptyOrNull()) return 0;
    const double d = value.ToDouble();
    return d == std::floor(d) && d >= -32768 && d <= 32767 ? static_cast<int>(d) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The account behind `id` of an administrator's session: its own, kept by the page start, while `id`
// is the working member the page start put in its place.
int32_t OwnAccount(const Session& session, int32_t id, const Variant& level) {
  const int32_t login = AccountIdOf(session.Get(kLoginIdKey));
  if (login > 0 && LevelOf(level) >= kAdministratorLevel &&
      AccountIdOf(session.Get(kLoginWorkingIdKey)) == id) {
    return login;
  }
  return id;
}

}  // namespace

void KeepLoginAccount(Session& session, int32_t working_member) {
  const int32_t current = AccountIdOf(session.Get("UserID"));
  // "UserID" is the administrator's own unless it still is the working member put there before.
  const bool kept =
      AccountIdOf(session.Get(kLoginIdKey)) > 0 && AccountIdOf(session.Get(kLoginWorkingIdKey)) == current;
  if (!kept) session.Set(kLoginIdKey, Variant(current));
  session.Set(kLoginWorkingIdKey, Variant(working_member));
}

SessionActor ActorOf(const Session& session) {
  const int32_t user = AccountIdOf(session.Get("UserID"));
  const int32_t operator_id = AccountIdOf(session.Get("OperatorID"));
  if (operator_id > 0) {
    const int32_t own = OwnAccount(session, operator_id, session.Get("OperatorCode"));
    if (own != user) return {own, user};
  }
  return {OwnAccount(session, user, session.Get("UserCode")), 0};
}

}  // namespace velmora
