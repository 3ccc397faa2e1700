/*
 * Builds a WHERE clause and its parameters from the caller's level and the page's search, then
 * counts and opens one page of v_member_agent. Members and Agents differ in who may ask and which
 * rows they select; both end in OpenPage, which also records the totals that GetProperty reports,
 * so those describe the latest list opened. Search text is bound as a parameter, and `type` only
 * picks between fixed conditions.
 */
#include "accounts/account_list.h"

#include <algorithm>
#include <cctype>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "framework/request_guards.h"
#include "platform/database/recordset.h"
#include "platform/error.h"

namespace velmora {

namespace {

// The narrower member lists, with the conditions of the administrator's notices.
constexpr std::string_view kTrialCondition =
    " and m_expire=dateadd(d,7,m_regdate) and m_money<=0 and m_lock=0 and m_expire>getdate()";
constexpr std::string_view kExpiredActiveCondition = " and m_expire<getdate() and m_lock=0";

int32_t RequestedPage(const Variant& page_number) {
  try {
    if (page_number.IsEmptyOrNull()) return 1;
    const double n = page_number.ToDouble();
    // Written as a negation so that NaN also lands on page 1, which a plain n < 1 would let
    // through.
    if (!(n >= 1)) return 1;
    // Capped before the cast, as a double too large for int32_t has no defined conversion.
    // Fractions are cut: 2.7 gives 2.
    return n > 1e6 ? 1000000 : static_cast<int32_t>(n);
  } catch (const Error&) {
    return 1;
  }
}

}  // namespace

// Lower-cased to match lower(m_name) in the queries. The characters special to LIKE, and the
// escape character itself, get a backslash in front: "A_b" becomes "%a\_b%".
std::string ContainsPattern(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return pattern + "%";
}

AccountList::AccountList() : PageComponent("AccountList") {
  AddMethod("Members", [this](Args& a) {
    return Members(Arg(a, 0).IsEmptyOrNull() ? "" : Arg(a, 0).TextOrEmpty(), Arg(a, 1),
                   Arg(a, 2).IsEmptyOrNull() ? "" : Arg(a, 2).TextOrEmpty());
  });
  AddMethod("Agents", [this](Args& a) {
    return Agents(Arg(a, 0).IsEmptyOrNull() ? "" : Arg(a, 0).TextOrEmpty(), Arg(a, 1));
  });
}

Variant AccountList::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Total")) return Variant(static_cast<int32_t>(total_));
  if (EqualsIgnoreCase(name, "PageCount")) return Variant(page_count_);
  if (EqualsIgnoreCase(name, "PageNumber")) return Variant(page_number_);
  if (EqualsIgnoreCase(name, "PageSize")) return Variant(kAccountListPageSize);
  return PageComponent::GetProperty(name);
}

Variant AccountList::Members(const std::string& search, const Variant& page_number, const std::string& type) {
  const Caller caller = CallerOf(*page().session);
  std::string where = " where m_level<2";
  std::vector<Variant> params;
  if (caller.id > 0 && caller.level >= kAdministratorLevel) {
    // every member
  } else if (caller.id > 0 && caller.level >= 2) {
    where += " and m_AgentName=?";
    // Parameters must be added in the order of their ? marks: the agent's id first, the search
    // pattern second.
    params.emplace_back(caller.id);
  } else {
    ShowError(kNoAccessMessage);
    return Variant::Null();
  }
  if (type == "3") where += kTrialCondition;
  if (type == "14") where += kExpiredActiveCondition;
  if (!search.empty()) {
    where += " and lower(m_name) like ? escape '\\'";
    params.emplace_back(ContainsPattern(search));
  }
  return OpenPage(where, std::move(params), page_number);
}

Variant AccountList::Agents(const std::string& search, const Variant& page_number) {
  const Caller caller = CallerOf(*page().session);
  if (caller.id <= 0 || caller.level < kAdministratorLevel) {
    ShowError(kAdministratorOnlyMessage);
    return Variant::Null();
  }
  std::string where = " where m_level>=2 and m_level<6";
  std::vector<Variant> params;
  if (!search.empty()) {
    where += " and lower(m_name) like ? escape '\\'";
    params.emplace_back(ContainsPattern(search));
  }
  return OpenPage(where, std::move(params), page_number);
}

Variant AccountList::OpenPage(const std::string& where, std::vector<Variant> params, const Variant& page_number) {
  Connection& db = *page().connection;
  total_ = db.Scalar("select count(*) from v_member_agent" + where, params).ToLong();
  // Rounds up: 41 rows give (41 + 19) / 20 = 3 pages. An empty list still counts as one page,
  // which keeps the page number at 1 and the offset at 0.
  page_count_ = static_cast<int32_t>(std::max<int64_t>(1, (total_ + kAccountListPageSize - 1) / kAccountListPageSize));
  page_number_ = std::min(RequestedPage(page_number), page_count_);
  const int64_t offset = int64_t{page_number_ - 1} * kAccountListPageSize;
  // Uses the same condition and parameters as the count. Ordering by id gives the rows a fixed
  // sequence, without which limit and offset could repeat or skip rows between pages.
  std::shared_ptr<Recordset> rows =
      db.Query("select * from v_member_agent" + where + " order by id limit " + std::to_string(kAccountListPageSize) +
                   " offset " + std::to_string(offset),
               params);
  return Variant(std::shared_ptr<Dispatch>(rows));
}

}  // namespace velmora
