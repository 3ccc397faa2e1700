/*
 * Supplies the figures and lists of a home page, cut down to what the logged-in caller may see.
 * OnPageStarted stores the caller, and the properties and list methods read it from there, so it
 * has to run first. MemberScope turns the caller's level into a where clause that the member
 * counts, the site count and the Ending list share. Bookings and Balance choose by level
 * themselves, because they start from other rows.
 */
#include "accounts/dashboard.h"

#include "accounts/account_messages.h"
#include "framework/request_guards.h"
#include "platform/database/recordset.h"

namespace velmora {

namespace {

// Starts with "and", so it can only follow a clause from MemberScope. The window includes a term
// ending this instant and excludes one ending exactly kEndingSoonDays from now.
const std::string kEndingCondition =
    " and m_expire>=getdate() and m_expire<dateadd(d," + std::to_string(kEndingSoonDays) + ",getdate())";

}  // namespace

Dashboard::Dashboard() : PageComponent("Dashboard") {
  AddMethod("Ending", [this](Args&) { return Ending(); });
  AddMethod("Bookings", [this](Args&) { return Bookings(); });
}

void Dashboard::OnPageStarted() {
  caller_ = CallerOf(*page().session);
  if (caller_.id <= 0) ShowError(kNotLoggedInMessage);
}

// Appends one parameter for each mark in the clause it returns, and none for administrators, so
// the caller must pass the same vector to the statement. Each branch returns a full "where", which
// lets callers add further "and" conditions.
std::string Dashboard::MemberScope(std::vector<Variant>* params) const {
  if (caller_.level >= kAdministratorLevel) return " where m_level<2";
  params->emplace_back(caller_.id);
  if (caller_.level >= 2) return " where m_level<2 and m_AgentName=?";
  return " where id=?";
}

int32_t Dashboard::CountMembers(const std::string& extra) {
  std::vector<Variant> params;
  const std::string where = MemberScope(&params);
  return static_cast<int32_t>(page().connection->Scalar("select count(*) from member" + where + extra, params).ToLong());
}

Variant Dashboard::GetProperty(std::string_view name) {
  // Without a logged-in id each name yields an empty value, even a name the base class would
  // answer.
  if (caller_.id <= 0) return Variant();
  Connection& db = *page().connection;
  if (EqualsIgnoreCase(name, "Members")) return Variant(CountMembers(""));
  if (EqualsIgnoreCase(name, "EndingSoon")) return Variant(CountMembers(kEndingCondition));
  if (EqualsIgnoreCase(name, "Sites")) {
    std::vector<Variant> params;
    const std::string where = MemberScope(&params);
    // The scope sits in the subselect, where its column names refer to member. For agent 12 this
    // counts the websites of members below level 2 whose m_AgentName is 12.
    return Variant(static_cast<int32_t>(
        db.Scalar("select count(*) from website where m_id in (select id from member" + where + ")", params)
            .ToLong()));
  }
  if (EqualsIgnoreCase(name, "Agents")) {
    if (caller_.level < kAdministratorLevel) return Variant(int32_t{0});
    return Variant(static_cast<int32_t>(
        db.Scalar("select count(*) from member where m_level>=2 and m_level<6").ToLong()));
  }
  if (EqualsIgnoreCase(name, "Balance")) {
    // The administrator's sum runs over each row of member, agents included, so it covers more
    // accounts than the Members figure.
    Variant sum = caller_.level >= kAdministratorLevel
                      ? db.Scalar("select sum(m_money) as total_money from member")
                      : db.Scalar("select m_money from member where id=?", {Variant(caller_.id)});
    // A sum over no rows, or a caller without a row, gives no value; the page then gets a zero
    // amount.
    return sum.IsEmptyOrNull() ? Variant(Money()) : Variant(sum.ToCurrency());
  }
  return PageComponent::GetProperty(name);
}

Variant Dashboard::Ending() {
  if (caller_.id <= 0) return Variant::Null();
  std::vector<Variant> params;
  const std::string where = MemberScope(&params);
  // The id settles the order of members whose terms end at the same moment.
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select id, m_name, m_expire, m_money, m_webprice, m_lock from member" + where + kEndingCondition +
          " order by m_expire, id",
      params)));
}

Variant Dashboard::Bookings() {
  if (caller_.id <= 0) return Variant::Null();
  std::string where;
  std::vector<Variant> params;
  if (caller_.level >= kAdministratorLevel) {
    where = "";
  } else if (caller_.level >= 2) {
    where = " where b.m_id=? or b.b_adminid=? or m.m_AgentName=?";
    // The three marks take the same id: bookings to the caller, bookings made by the caller, and
    // bookings to members whose agent is the caller.
    params = {Variant(caller_.id), Variant(caller_.id), Variant(caller_.id)};
  } else {
    where = " where b.m_id=?";
    params = {Variant(caller_.id)};
  }
  // The left join keeps bookings whose member row has been deleted, with a Null name. Descending
  // ids put the latest rows first, so the limit cuts off the oldest.
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select b.id, b.m_id, m.m_name, b.b_adminid, b.b_money, b.b_type, b.b_note, b.b_time from bank b "
      "left join member m on m.id=b.m_id" +
          where + " order by b.id desc limit " + std::to_string(kDashboardBookings),
      params)));
}

}  // namespace velmora
