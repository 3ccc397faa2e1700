// AccountList (velmora.AccountList): the control panel's member and agent lists, searched by name
// and shown a page at a time.
//
//   var list = Server.CreateObject("velmora.AccountList");
//   var rs = list.Members(search, page, type, sort, days, agent);  // rows of v_member_agent, 20 to a page
//   var rs = list.Agents(search, page, type, sort);                // administrator only
//   list.Total, list.PageCount, list.PageNumber  // of the last list asked for
//   list.Type, list.Sort, list.Days, list.Agent  // the narrowing and order that list used
//   list.MembersCsv(search, type, sort, days, agent)  // the whole list as a CSV download
//   list.AgentsCsv(search, type, sort)
//
// `search` finds the accounts whose name contains it (letter case not counted; "%" and "_" are
// plain characters); empty finds all. `page` counts from 1; anything else, or a page past the last,
// shows the nearest page. `type` narrows the members as the administrator's notices count them:
// "3" members on a trial that is still running, "14" members whose term has ended and who are not
// locked; "trial" as "3"; "expired" every member whose term has ended; "ending" members whose term
// ends within `days` days from now (1 to 3650, 30 when absent or not a number); "locked" locked
// accounts; anything else lists all (agents take "locked" only). `agent` (an agent's id, for the
// administrator; an agent's own list is its own members anyway) narrows the members to that
// agent's. `sort` orders the rows: "name", "expire" (term end), "money" (balance), each with
// "_desc" for the reverse order; anything else keeps the order of creation. The narrowing and the
// order are chosen from fixed lists, never put into the statement as given.
//
// The CSV answers are the rows of every page of the same list (UTF-8 with a byte order mark,
// "text/csv; charset=utf-8", an attachment), and end the response.
//
// The administrator lists every member (level 1); an agent only
// its own members; anybody else is refused through the error page.
// Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/page_component.h"

namespace velmora {

inline constexpr int32_t kAccountListPageSize = 20;

// The LIKE pattern that finds names containing `text`, with "\" as the escape character.
std::string ContainsPattern(std::string_view text);

class AccountList : public PageComponent {
 public:
  AccountList();
  Variant GetProperty(std::string_view name) override;

 private:
  // A list's statement after "from v_member_agent": the conditions and their parameters.
  struct Selection {
    std::string where;
    std::vector<Variant> params;
  };

  Variant Members(Args& a);
  Variant Agents(Args& a);
  void MembersCsv(Args& a);
  void AgentsCsv(Args& a);
  // The selection of members or agents for the caller, or nullopt after refusing.
  std::optional<Selection> SelectMembers(Args& a, size_t first_option);
  std::optional<Selection> SelectAgents(Args& a, size_t first_option);
  // Counts the rows, fixes the page and opens that page's rows.
  Variant OpenPage(const Selection& selection, const Variant& page_number);
  void WriteCsv(const Selection& selection, bool members, const std::string& file_name);

  std::string type_;
  std::string sort_;
  int32_t days_ = 30;
  int32_t agent_ = 0;
  int64_t total_ = 0;
  int32_t page_count_ = 1;
  int32_t page_number_ = 1;
};

}  // namespace velmora
