// A member's contact details: an e-mail address (for the reminder mails of the daily run) and a
// telephone number, entered when the account is created and changed by the member itself, its
// agent or the administrator; and the member's own choice to renew its term from its balance when
// the term ends (the daily run's renewal).
//
//   var contact = Server.CreateObject("velmora.ContactDetails");
//   var problem = contact.Save(id);             // form email, phone; "" when saved
//   var problem = contact.SetAutoRenew(id, 1);  // 1 on, 0 off; "" when saved
//
// Both are empty when not given; given, they are checked for form (ContactProblem). The caller must
// be allowed to act on the account (account_access.h); a refused caller goes to the error page and
// nothing changes. Every change writes its audit row (old and new values) in the same transaction.
// Both methods run only on a POST carrying the session's request token.
// Failure: statement errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <string>
#include <string_view>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kEmailFormMessage[] =
    "电子邮件地址格式不正确，例如 name@example.com。";
inline constexpr char kPhoneFormMessage[] =
    "电话号码只能包含数字、空格、+、- 和括号，最多30个字符。";

inline constexpr size_t kMaxEmailChars = 254;
inline constexpr size_t kMaxPhoneChars = 30;

// True for one plain address "local@domain.tld": the local part of letters, digits and
// !#$%&'*+/=?^_`{|}~.- (no dot first, last or twice), a domain of at least two labels of letters,
// digits and "-" (not first or last), at most 254 characters in all.
bool IsEmailAddress(std::string_view text);
// True for at most 30 characters of digits, spaces, "+", "-", "(" and ")" holding a digit.
bool IsPhoneNumber(std::string_view text);
// The message for contact details that are not in form (empty ones are); nullptr when both are.
const char* ContactProblem(std::string_view email, std::string_view phone);

class ContactDetails : public PageComponent {
 public:
  ContactDetails();

 private:
  std::string Save(const Variant& account_id);
  std::string SetAutoRenew(const Variant& account_id, const Variant& on);
  // The id when the caller may act on the account; else 0 after refusing through ShowError.
  int32_t Account(const Variant& account_id);
};

}  // namespace velmora
