/*
 * Builds the searched, narrowed and sorted member and agent lists, either as one page of rows or
 * as a CSV download. A selection step first checks the caller's level and turns the arguments into
 * a where clause with its parameters; OpenPage or WriteCsv then runs it against v_member_agent.
 * Request text reaches the statement only as bound parameters, while conditions and orders come
 * from the tables below. The selection also stores the chosen type and sort in the object, and the
 * sort is read again when the statement is put together, so selecting must come before opening or
 * writing.
 */
#include "accounts/account_list.h"

#include <algorithm>
#include <cctype>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "framework/request_guards.h"
#include "accounts/csv_text.h"
#include "platform/database/recordset.h"
#include "platform/host/response.h"
#include "platform/error.h"

namespace velmora {

namespace {

// The narrower member lists, with the conditions of the administrator's notices.
constexpr std::string_view kTrialCondition =
    " and m_expire=dateadd(d,7,m_regdate) and m_money<=0 and m_lock=0 and m_expire>getdate()";
// Like the other conditions it starts with " and ", because it is appended to a where clause that
// already holds the level test.
constexpr std::string_view kExpiredActiveCondition = " and m_expire<getdate() and m_lock=0";

constexpr std::string_view kLockedCondition = " and m_lock<>0";

// The member lists' narrowings by the name the page passes.
struct MemberFilter {
  std::string_view name;
  std::string_view condition;
};
// "14" leaves out locked members, while "expired" includes them. "ending" is the only condition
// with a placeholder, so SelectMembers must add the days for it. With 30 days it takes terms from
// now up to, but not including, the moment 30 days ahead.
constexpr MemberFilter kMemberFilters[] = {
    {"3", kTrialCondition},
    {"trial", kTrialCondition},
    {"14", kExpiredActiveCondition},
    {"expired", " and m_expire<getdate()"},
    {"ending", " and m_expire>=getdate() and m_expire<dateadd(d,?,getdate())"},
    {"locked", kLockedCondition},
};

// The orders by the name the page passes; the id last keeps rows with equal keys in one order on
// every page.
struct SortOrder {
  std::string_view name;
  std::string_view order_by;
};
constexpr SortOrder kSortOrders[] = {
    {"name", "lower(m_name), id"},        {"name_desc", "lower(m_name) desc, id desc"},
    {"expire", "m_expire, id"},           {"expire_desc", "m_expire desc, id desc"},
    {"money", "m_money, id"},             {"money_desc", "m_money desc, id desc"},
};

// Returns the name only when it matches the table exactly, letter case included, so sort_ holds a
// known name or "". OrderBy turns "" into plain id order.
std::string ChosenSort(const std::string& requested) {
  for (const SortOrder& o : kSortOrders) {
    if (requested == o.name) return std::string(o.name);
  }
  return "";
}

std::string OrderBy(const std::string& sort) {
  for (const SortOrder& o : kSortOrders) {
    if (sort == o.name) return std::string(o.order_by);
  }
  return "id";
}

// Argument i, or Empty when the page passed fewer (the narrowing and the order are optional).
Variant OptionalArg(Args& a, size_t i) { return i < a.size() ? a[i] : Variant(); }

std::string TextArg(Args& a, size_t i) {
  const Variant v = OptionalArg(a, i);
  return v.IsEmptyOrNull() ? "" : v.TextOrEmpty();
}

// A whole number from the page in [low, high], or `absent` when it is absent or not a number.
int32_t WholeNumber(const Variant& v, int32_t absent, int32_t low, int32_t high) {
  try {
    if (v.IsEmptyOrNull() || (v.IsText() && v.TextOrEmpty().empty())) return absent;
    const double n = v.ToDouble();
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too. A
    // number outside the range gives `absent`, not the nearest limit: for days, 0 and 4000 both
    // become 30. A fraction within it is cut, 12.7 to 12.
    if (!(n >= low) || !(n <= high)) return absent;
    return static_cast<int32_t>(n);
  } catch (const Error&) {
    return absent;
  }
}

void AddSearchTo(const std::string& search, std::string& where, std::vector<Variant>& params) {
  if (search.empty()) return;
  where += " and lower(m_name) like ? escape '\\'";
  params.emplace_back(ContainsPattern(search));
}

int32_t RequestedPage(const Variant& page_number) {
  try {
    if (page_number.IsEmptyOrNull()) return 1;
    const double n = page_number.ToDouble();
    if (!(n >= 1)) return 1;
    // Capped before the cast, because converting a double too large for int32_t is undefined.
    // OpenPage then lowers the result to the last page.
    return n > 1e6 ? 1000000 : static_cast<int32_t>(n);
  } catch (const Error&) {
    return 1;
  }
}

}  // namespace

// Escapes the wildcards and the escape character itself, so a_B% becomes %a\_b\%%. The text is
// lowercased here to match lower(m_name) in the statement; the cast to unsigned char is needed
// because tolower is undefined for negative values, which bytes of UTF-8 text can be.
std::string ContainsPattern(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return pattern + "%";
}

AccountList::AccountList() : PageComponent("AccountList") {
  AddMethod("Members", [this](Args& a) { return Members(a); });
  AddMethod("Agents", [this](Args& a) { return Agents(a); });
  AddMethod("MembersCsv", [this](Args& a) {
    MembersCsv(a);
    return Variant();
  });
  AddMethod("AgentsCsv", [this](Args& a) {
    AgentsCsv(a);
    return Variant();
  });
}

Variant AccountList::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Total")) return Variant(static_cast<int32_t>(total_));
  if (EqualsIgnoreCase(name, "PageCount")) return Variant(page_count_);
  if (EqualsIgnoreCase(name, "PageNumber")) return Variant(page_number_);
  if (EqualsIgnoreCase(name, "PageSize")) return Variant(kAccountListPageSize);
  if (EqualsIgnoreCase(name, "Type")) return Variant(type_);
  if (EqualsIgnoreCase(name, "Sort")) return Variant(sort_);
  if (EqualsIgnoreCase(name, "Days")) return Variant(days_);
  if (EqualsIgnoreCase(name, "Agent")) return Variant(agent_);
  return PageComponent::GetProperty(name);
}

// first_option is the position of the type argument; sort, days and agent follow it. It is 2 for
// Members, where the page number sits at 1, and 1 for MembersCsv, which takes no page. The search
// is argument 0 in both.
std::optional<AccountList::Selection> AccountList::SelectMembers(Args& a, size_t first_option) {
  const Caller caller = CallerOf(*page().session);
  Selection s{" where m_level<2", {}};
  if (caller.id > 0 && caller.level >= kAdministratorLevel) {
    agent_ = WholeNumber(OptionalArg(a, first_option + 3), 0, 0, 1 << 30);
    if (agent_ > 0) {
      s.where += " and m_AgentName=?";
      // Parameters are bound by position, so each must be added in the order its "?" enters the
      // where clause: agent, then days, then search. A new condition has to keep the two in step.
      s.params.emplace_back(agent_);
    }
  } else if (caller.id > 0 && caller.level >= 2) {
    // An agent's own id always narrows the list, and the agent argument is not read. Without this
    // condition an agent would see every member.
    s.where += " and m_AgentName=?";
    s.params.emplace_back(caller.id);
  } else {
    ShowError(kNoAccessMessage);
    return std::nullopt;
  }
  const std::string type = TextArg(a, first_option);
  days_ = WholeNumber(OptionalArg(a, first_option + 2), 30, 1, 3650);
  type_ = "";
  for (const MemberFilter& f : kMemberFilters) {
    if (type == f.name) {
      type_ = f.name;
      s.where += f.condition;
      if (type_ == "ending") s.params.emplace_back(days_);
    }
  }
  AddSearchTo(TextArg(a, 0), s.where, s.params);
  sort_ = ChosenSort(TextArg(a, first_option + 1));
  return s;
}

std::optional<AccountList::Selection> AccountList::SelectAgents(Args& a, size_t first_option) {
  const Caller caller = CallerOf(*page().session);
  if (caller.id <= 0 || caller.level < kAdministratorLevel) {
    ShowError(kAdministratorOnlyMessage);
    return std::nullopt;
  }
  // Covers agents only, levels 2 to 5; accounts at level 6 and above appear in neither list.
  Selection s{" where m_level>=2 and m_level<6", {}};
  type_ = TextArg(a, first_option) == "locked" ? "locked" : "";
  if (type_ == "locked") s.where += kLockedCondition;
  AddSearchTo(TextArg(a, 0), s.where, s.params);
  sort_ = ChosenSort(TextArg(a, first_option + 1));
  return s;
}

Variant AccountList::Members(Args& a) {
  std::optional<Selection> s = SelectMembers(a, 2);
  return s ? OpenPage(*s, OptionalArg(a, 1)) : Variant::Null();
}

Variant AccountList::Agents(Args& a) {
  std::optional<Selection> s = SelectAgents(a, 2);
  return s ? OpenPage(*s, OptionalArg(a, 1)) : Variant::Null();
}

void AccountList::MembersCsv(Args& a) {
  if (std::optional<Selection> s = SelectMembers(a, 1)) WriteCsv(*s, true, "members.csv");
}

void AccountList::AgentsCsv(Args& a) {
  if (std::optional<Selection> s = SelectAgents(a, 1)) WriteCsv(*s, false, "agents.csv");
}

Variant AccountList::OpenPage(const Selection& s, const Variant& page_number) {
  Connection& db = *page().connection;
  // The count uses the same where clause and parameters as the page query below, so Total and the
  // rows follow the same conditions.
  total_ = db.Scalar("select count(*) from v_member_agent" + s.where, s.params).ToLong();
  // Rounds up: 41 rows give (41 + 19) / 20 = 3 pages. An empty list gives 0, raised to 1 so that
  // the page number and the offset stay valid.
  page_count_ = static_cast<int32_t>(std::max<int64_t>(1, (total_ + kAccountListPageSize - 1) / kAccountListPageSize));
  page_number_ = std::min(RequestedPage(page_number), page_count_);
  // Pages count from 1 and offsets from 0, so page 3 skips 40 rows.
  const int64_t offset = int64_t{page_number_ - 1} * kAccountListPageSize;
  std::shared_ptr<Recordset> rows =
      db.Query("select * from v_member_agent" + s.where + " order by " + OrderBy(sort_) + " limit " +
                   std::to_string(kAccountListPageSize) + " offset " + std::to_string(offset),
               s.params);
  return Variant(std::shared_ptr<Dispatch>(rows));
}

void AccountList::WriteCsv(const Selection& s, bool members, const std::string& file_name) {
  Connection& db = *page().connection;
  // Takes the whole selection without limit or offset, in the same order as the pages. Total and
  // the page fields are not touched.
  std::shared_ptr<Recordset> rows =
      db.Query("select * from v_member_agent" + s.where + " order by " + OrderBy(sort_), s.params);
  std::string out(kCsvByteOrderMark);
  if (members) {
    out += CsvLine({{"用户名"}, {"代理商"}, {"电子邮件"}, {"到期"}, {"余额"}, {"年费"}, {"状态"}});
  } else {
    out += CsvLine({{"用户名"}, {"电子邮件"}, {"余额"}, {"代理价格"}, {"状态"}});
  }
  for (; !rows->Eof(); rows->MoveNext()) {
    const auto text = [&](std::string_view column) { return CsvField{rows->Field(column).TextOrEmpty()}; };
    // A null amount becomes an empty cell rather than 0, so the two can be told apart in the
    // download.
    const auto amount = [&](std::string_view column) {
      const Variant& v = rows->Field(column);
      return CsvField{v.IsEmptyOrNull() ? "" : v.ToCurrency().ToString(), false};
    };
    const Variant& expire = rows->Field("m_expire");
    const CsvField state{rows->Field("m_lock").ToLong() != 0 ? "已封闭" : "正常"};
    if (members) {
      // The cells must follow the order of the heading line above. The term keeps its first ten
      // characters, the length of a date such as 2027-01-31, and is empty when the member has
      // none.
      out += CsvLine({text("m_name"), text("agent_name"), text("m_email"),
                      {expire.IsEmptyOrNull() ? "" : expire.ToDate().ToSqlText().substr(0, 10), false},
                      amount("m_money"), amount("m_webprice"), state});
    } else {
      out += CsvLine({text("m_name"), text("m_email"), amount("m_money"), amount("m_webprice"), state});
    }
  }
  // The response is touched only after the full text is built, so an error while reading rows
  // comes before anything is cleared. Clear then drops what the page has buffered, which would
  // otherwise end up in the file.
  Response& response = *page().response;
  response.Clear();
  response.SetContentType("text/csv; charset=utf-8");
  response.SetCharSet("utf-8");
  response.AddHeader("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
  response.SetCacheControl("no-store");
  response.Write(out);
  response.End();
}

}  // namespace velmora
