/*
 * Reads one page of the audit log, narrowed first by what the caller may see and then by the query
 * string's filters. Rows does the counting and the reading, and leaves the totals in members that
 * GetProperty hands out, so a script calls Rows before it reads Total, Page or Pages.
 */
#include "accounts/audit_view.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "framework/request_guards.h"
#include "platform/database/recordset.h"
#include "platform/date_time.h"

namespace velmora {
namespace {

// Midnight of a day typed "YYYY-MM-DD", else nullopt.
std::optional<DateTime> Day(const std::optional<std::string>& text) {
  // The fixed length and the dash positions are checked here, so "2024-1-5" yields nullopt and
  // does not reach Parse.
  if (!text || text->size() != 10) return std::nullopt;
  for (size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? (*text)[i] != '-' : !std::isdigit(static_cast<unsigned char>((*text)[i]))) return std::nullopt;
  }
  return DateTime::Parse(*text);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int32_t RequestedPage(const std::optional<std::string>& text) {
  // At most six digits, so std::stoi cannot overflow; "0" passes the loop and is raised to 1
  // below.
  if (!text || text->empty() || text->size() > 6) return 1;
  for (char c : *text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 1;
  }
  return std::max(1, std::stoi(*text));
}

}  // namespace

AuditView::AuditView() : PageComponent("AuditView") {
  AddMethod("Rows", [this](Args&) { return Rows(); });
}

Variant AuditView::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Total")) return Variant(static_cast<int32_t>(total_));
  if (EqualsIgnoreCase(name, "Page")) return Variant(page_number_);
  if (EqualsIgnoreCase(name, "Pages")) return Variant(page_count_);
  return PageComponent::GetProperty(name);
}

Variant AuditView::Rows() {
  const Caller caller = CallerOf(*page().session);
  if (caller.id <= 0 || !IsLoggedIn(*page().session)) {
    ShowError(kNotLoggedInMessage);
    return Variant::Null();
  }
  // The always-true condition lets each later piece start with " and", also when no access limit
  // was added. Each piece appends its values to params in the same step, because the placeholders
  // are matched by position.
  std::string where = " where 1=1";
  std::vector<Variant> params;
  if (caller.level >= kAdministratorLevel) {
    // every row
  } else if (caller.level >= 2) {
    where +=
        " and (a.al_actor=? or a.al_behalf=? or a.al_target=?"
        " or a.al_target in (select id from member where m_AgentName=?)"
        " or a.al_behalf in (select id from member where m_AgentName=?)"
        " or a.al_actor in (select id from member where m_AgentName=?))";
    // One value for each of the six placeholders above; the count must follow the text.
    for (int i = 0; i < 6; ++i) params.emplace_back(caller.id);
  } else {
    where += " and (a.al_actor=? or a.al_behalf=? or a.al_target=?)";
    for (int i = 0; i < 3; ++i) params.emplace_back(caller.id);
  }
  if (std::string who = SafeQuery("who").value_or(""); !who.empty()) {
    where += " and lower(ma.m_name)=?";
    params.emplace_back(Lower(who));
  }
  if (std::string what = SafeQuery("what").value_or(""); !what.empty()) {
    where += " and a.al_action=?";
    params.emplace_back(what);
  }
  if (std::string account = SafeQuery("account").value_or(""); !account.empty()) {
    where += " and lower(mt.m_name)=?";
    params.emplace_back(Lower(account));
  }
  if (std::optional<DateTime> from = Day(SafeQuery("from"))) {
    where += " and a.al_time>=?";
    params.emplace_back(*from);
  }
  if (std::optional<DateTime> to = Day(SafeQuery("to"))) {
    where += " and a.al_time<?";
    // Times of day on the last day count too: to=2024-03-05 selects times before midnight of
    // 2024-03-06.
    params.emplace_back(to->AddDays(1));
  }
  // The left joins keep rows whose account has no member row, such as system actions with actor 0.
  const std::string from_tables =
      " from audit_log a left join member ma on ma.id=a.al_actor left join member mb on mb.id=a.al_behalf"
      " left join member mt on mt.id=a.al_target";
  Connection& db = *page().connection;
  total_ = db.Scalar("select count(*)" + from_tables + where, params).ToLong();
  // Rounds up: 41 rows give (41 + 19) / 20 = 3 pages, and no rows still give 1. A requested page
  // beyond the last becomes the last, so page 9 of 3 reads from offset 40.
  page_count_ = static_cast<int32_t>(std::max<int64_t>(1, (total_ + kAuditPageSize - 1) / kAuditPageSize));
  page_number_ = std::min(RequestedPage(SafeQuery("page")), page_count_);
  const int64_t offset = int64_t{page_number_ - 1} * kAuditPageSize;
  std::shared_ptr<Recordset> rows = db.Query(
      "select a.id, a.al_time, a.al_action, a.al_before, a.al_after, a.al_addr, a.al_actor, a.al_behalf, "
      "a.al_target, coalesce(ma.m_name, '') as actor_name, coalesce(mb.m_name, '') as behalf_name, "
      "coalesce(mt.m_name, '') as target_name" +
          from_tables + where + " order by a.id desc limit " + std::to_string(kAuditPageSize) + " offset " +
          std::to_string(offset),
      params);
  return Variant(std::shared_ptr<Dispatch>(rows));
}

}  // namespace velmora
