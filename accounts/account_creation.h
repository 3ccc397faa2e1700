// AccountCreation (velmora.AccountCreation): new members and agents from the control panel.
//
//   var make = Server.CreateObject("velmora.AccountCreation");
//   var problem = make.CreateMember();   // "" when created; then make.CreatedId, make.CreatedName
//   var problem = make.CreateAgent();    // administrator only
//
// CreateMember reads the posted form: `name`, `password`, `password2`, `agent` (an agent's id or 0;
// only the administrator chooses, an agent's new member is always its own), `templet` (a template
// that has column pages), `shuju` (common set 1 or 2), `term` (end of the term, "YYYY-MM-DD") and
// `price` (the yearly price, a typed amount of at least 0), and the contact details `email` and
// `phone` (may be empty; checked for form, contact_details.h). It creates the member row (password
// hashed), its website row and one menu item per column page of the template, all together, and
// then the site's first generation in "home/<name>". An agent's new member starts on a trial of at
// most seven days (by the database clock): a longer term is bought on the term page, which charges
// the member's balance.
// CreateAgent reads `name`, `password`, `password2`, `price`, `email` and `phone` and creates an agent (level 2)
// whose own agent is the administrator; an agent has no website.
//
// Each creation writes its audit row (audit_log.h) with the account's rows.
// Typing mistakes answer with their message (the page shows it and keeps the form); a caller that
// may not create the account is refused through the error page (ShowError) and nothing changes.
// Both methods run only on a POST carrying the session's request token.
// Failure: statement and file errors reach the page; when the generation fails the rows stay and
// the site can be generated again from the generation page.
// Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <string>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kTemplateMessage[] =
    "请选择一个模板。";
inline constexpr char kCommonSetMessage[] =
    "公共文件只能选择 1 或 2。";
inline constexpr char kTermMessage[] =
    "使用期限须为今天以后的日期，格式如 2027-01-31。";
inline constexpr char kAgentTrialMessage[] =
    "代理商新建的会员先试用，使用期限最多7天；更长的期限请在会员的期限页面设置（从会员余额扣费）。";
inline constexpr char kAgentChoiceMessage[] =
    "所选的代理商不存在。";
inline constexpr char kNegativePriceMessage[] =
    "价格不能小于0。";

// Longest term an agent gives a member it creates, in days.
inline constexpr int kAgentTrialDays = 7;

class AccountCreation : public PageComponent {
 public:
  AccountCreation();
  Variant GetProperty(std::string_view name) override;

 private:
  std::string CreateMember();
  std::string CreateAgent();
  // The message for a problem with the price, or "" with *price set.
  std::string ReadPrice(Variant* price);

  int32_t created_id_ = 0;
  std::string created_name_;
};

}  // namespace velmora
