// AccountList (velmora.AccountList): the control panel's member and agent lists, searched by name
// and shown a page at a time.
//
//   var list = Server.CreateObject("velmora.AccountList");
//   var rs = list.Members(search, page, type);   // rows of v_member_agent, 20 to a page
//   var rs = list.Agents(search, page);          // administrator only
//   list.Total, list.PageCount, list.PageNumber  // of the last list asked for
//
// `search` finds the accounts whose name contains it (letter case not counted; "%" and "_" are
// plain characters); empty finds all. `page` counts from 1; anything else, or a page past the last,
// shows the nearest page. `type` narrows the members as the administrator's notices count them:
// "3" members on a trial that is still running, "14" members whose term has ended and who are not
// locked; anything else lists all. The administrator lists every member (level 1); an agent only
// its own members; anybody else is refused through the error page.
// Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <string>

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
  Variant Members(const std::string& search, const Variant& page_number, const std::string& type);
  Variant Agents(const std::string& search, const Variant& page_number);
  // Counts the rows, fixes the page and opens that page's rows.
  Variant OpenPage(const std::string& where, std::vector<Variant> params, const Variant& page_number);

  int64_t total_ = 0;
  int32_t page_count_ = 1;
  int32_t page_number_ = 1;
};

}  // namespace velmora
