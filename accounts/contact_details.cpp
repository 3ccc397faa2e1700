/*
 * Checks and stores a member's e-mail address and telephone number, and sets the flag m_autorenew.
 * Save and SetAutoRenew both pass the id through Account first; it returns 0 after a refusal, and
 * the call then ends with nothing written. Save checks the posted fields before it opens its
 * transaction. In both methods the old values are read, the member row is updated and the audit
 * row is recorded before the one Commit, so a change and its audit row are stored together.
 */
#include "accounts/contact_details.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "framework/request_guards.h"

namespace velmora {

namespace {

// A missing field and one of spaces only both give "", which ContactProblem accepts. Only spaces
// are trimmed: a tab stays in the text and fails either form check.
std::string Posted(std::string_view name) {
  std::string text = CurrentPage().request->Form().Item(name).value_or("");
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool IsEmailAddress(std::string_view text) {
  if (text.size() > kMaxEmailChars) return false;
  const size_t at = text.find('@');
  // The index of "@" equals the length of the local part, so 0 means an empty one and 64 is the
  // longest accepted.
  if (at == std::string_view::npos || at == 0 || at > 64 || text.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
  for (char c : local) {
    if (!IsAsciiAlnum(c) && std::string_view("!#$%&'*+/=?^_`{|}~.-").find(c) == std::string_view::npos) {
      return false;
    }
  }
  size_t labels = 0;
  size_t start = 0;
  // The "<=" gives a domain that is empty or ends in a dot one more round, where the empty label
  // is refused. For "example.com" start goes 0, 8, 12 and two labels are counted.
  while (start <= domain.size()) {
    size_t end = domain.find('.', start);
    if (end == std::string_view::npos) end = domain.size();
    const std::string_view label = domain.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!IsAsciiAlnum(c) && c != '-') return false;
    }
    ++labels;
    start = end + 1;
  }
  return labels >= 2;
}

bool IsPhoneNumber(std::string_view text) {
  if (text.size() > kMaxPhoneChars) return false;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view(" +-()").find(c) == std::string_view::npos) {
      return false;
    }
  }
  // Without this, punctuation alone such as "+-()" would pass.
  return digit;
}

// Empty values are let through here because both form checks return false for them. When both
// values are out of form, only the e-mail message is returned.
const char* ContactProblem(std::string_view email, std::string_view phone) {
  if (!email.empty() && !IsEmailAddress(email)) return kEmailFormMessage;
  if (!phone.empty() && !IsPhoneNumber(phone)) return kPhoneFormMessage;
  return nullptr;
}

ContactDetails::ContactDetails() : PageComponent("ContactDetails") {
  AddMethod("Save", [this](Args& a) { return Variant(Save(Arg(a, 0))); });
  AddMethod("SetAutoRenew", [this](Args& a) { return Variant(SetAutoRenew(Arg(a, 0), Arg(a, 1))); });
}

int32_t ContactDetails::Account(const Variant& account_id) {
  PageContext& pc = page();
  int32_t id = 0;
  try {
    // Null, empty or unconvertible ids all become 0 and are refused below like an id without a
    // member row.
    id = account_id.IsEmptyOrNull() ? 0 : static_cast<int32_t>(account_id.ToLong());
  } catch (const std::exception&) {
    id = 0;
  }
  // The conditions run left to right, so no query is made for an id that is not positive. The row
  // count matters to Save, which reads old.rows.at(0).
  if (id <= 0 || !MayActOn(*pc.connection, CallerOf(*pc.session), id) ||
      pc.connection->Scalar("select count(*) from member where id=?", {Variant(id)}).ToLong() == 0) {
    ShowError(kNoAccessMessage);
    return 0;
  }
  return id;
}

std::string ContactDetails::Save(const Variant& account_id) {
  const int32_t id = Account(account_id);
  if (id == 0) return "";
  const std::string email = Posted("email");
  const std::string phone = Posted("phone");
  if (const char* problem = ContactProblem(email, phone)) return problem;
  Connection& db = *page().connection;
  Transaction transaction(db);
  // Must come before the update, or the audit row would show the new values as the old ones.
  QueryResult old = db.Select("select m_email, m_phone from member where id=?", {Variant(id)});
  db.Execute("update member set m_email=?, m_phone=? where id=?", {Variant(email), Variant(phone), Variant(id)});
  AuditEntry entry = PageAudit(page(), kAuditContact, id);
  entry.before = "email=" + old.rows.at(0)[0].TextOrEmpty() + " phone=" + old.rows.at(0)[1].TextOrEmpty();
  entry.after = "email=" + email + " phone=" + phone;
  RecordAudit(db, entry);
  transaction.Commit();
  return "";
}

std::string ContactDetails::SetAutoRenew(const Variant& account_id, const Variant& on) {
  const int32_t id = Account(account_id);
  if (id == 0) return "";
  int32_t flag = 0;
  try {
    // Any number except 0 is stored as 1, so -1 also switches renewal on; null or unconvertible
    // input switches it off.
    flag = !on.IsEmptyOrNull() && on.ToLong() != 0 ? 1 : 0;
  } catch (const std::exception&) {
    flag = 0;
  }
  Connection& db = *page().connection;
  Transaction transaction(db);
  const int64_t old = db.Scalar("select m_autorenew from member where id=?", {Variant(id)}).ToLong();
  db.Execute("update member set m_autorenew=? where id=?", {Variant(flag), Variant(id)});
  AuditEntry entry = PageAudit(page(), kAuditAutoRenew, id);
  entry.before = "m_autorenew=" + std::to_string(old);
  entry.after = "m_autorenew=" + std::to_string(flag);
  RecordAudit(db, entry);
  transaction.Commit();
  return "";
}

}  // namespace velmora
