/*
 * Turns the control panel's posted form into a new member or agent account. Each creation checks
 * the caller's level first, then validates the fields one by one and answers with the first
 * problem's message; a transaction opens only once the whole form holds. Inside it the member row
 * comes first, because the rows that follow need its id. A member's site is generated after the
 * commit, from the stored id and the name, while an agent gets no site. The new id and name stay
 * in the object for the page to read afterwards.
 */
#include "accounts/account_creation.h"

#include <optional>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/account_name.h"
#include "accounts/audit_log.h"
#include "accounts/contact_details.h"
#include "accounts/password_rule.h"
#include "accounts/typed_amount.h"
#include "framework/request_guards.h"
#include "generator/create_web_site.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/password_hash.h"

namespace velmora {

namespace {

// The menu item a new site starts with for each column page, until the member writes its own text.
constexpr const char* kFirstColumnText = "<p>本栏目内容正在建设中，敬请期待。</p>";

// A posted value as typed (passwords keep every character; SafeForm would take some out).
std::string Posted(std::string_view name) { return CurrentPage().request->Form().Item(name).value_or(""); }

// Strips plain spaces only; tabs and line breaks stay. For "  ab " the first kept position is 2
// and the last is 3, so substr takes 3 - 2 + 1 = 2 characters. Text of spaces alone has no first
// position and becomes "", which the callers treat like an absent field.
std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Whole days from the database clock's now to the date; nullopt when the text is no date.
std::optional<int64_t> DaysFromNow(Connection& connection, const std::string& text) {
  std::optional<DateTime> date = DateTime::Parse(text);
  // The shortest text taken as a date has eight characters, such as 2027-1-1; anything shorter is
  // refused even if Parse accepts it.
  if (!date || text.size() < 8) return std::nullopt;
  return connection.Scalar("select datediff(d, getdate(), ?)", {Variant(*date)}).ToLong();
}

}  // namespace

AccountCreation::AccountCreation() : PageComponent("AccountCreation") {
  AddMethod("CreateMember", [this](Args&) { return Variant(CreateMember()); });
  AddMethod("CreateAgent", [this](Args&) { return Variant(CreateAgent()); });
}

Variant AccountCreation::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "CreatedId")) return Variant(created_id_);
  if (EqualsIgnoreCase(name, "CreatedName")) return Variant(created_name_);
  return PageComponent::GetProperty(name);
}

std::string AccountCreation::ReadPrice(Variant* price) {
  const char* problem = nullptr;
  std::optional<Money> amount = ReadTypedPrice(Posted("price"), &problem);
  if (!amount) return problem;
  // Zero is allowed. *price is written only on success, and both callers return the message before
  // they would use it.
  if (*amount < Money()) return kNegativePriceMessage;
  *price = Variant(*amount);
  return "";
}

std::string AccountCreation::CreateMember() {
  PageContext& pc = page();
  Connection& db = *pc.connection;
  const Caller caller = CallerOf(*pc.session);
  if (caller.id <= 0 || caller.level < 2) {
    ShowError(kNoAccessMessage);
    return "";
  }
  const bool administrator = caller.level >= kAdministratorLevel;

  const std::string name = Trimmed(Posted("name"));
  if (const char* problem = AccountNameProblem(db, name)) return problem;
  const std::string password = Posted("password");
  if (const char* problem = NewPasswordProblem(password, Posted("password2"))) return problem;

  // The posted agent counts only for the administrator, for whom empty or "0" stores 0, no agent.
  // Any other caller becomes the new member's agent, whatever the form says.
  int32_t agent = caller.id;
  if (administrator) {
    const std::string chosen = Trimmed(Posted("agent"));
    agent = 0;
    if (!chosen.empty() && chosen != "0") {
      std::optional<int64_t> id;
      try {
        id = Variant(chosen).ToLong();
      } catch (const Error&) {
        return kAgentChoiceMessage;
      }
      // Only levels 2 to 5 can own members here, so the id of a plain member or an administrator
      // is turned down just like an unknown id.
      if (db.Scalar("select count(*) from member where id=? and m_level>=2 and m_level<6", {Variant(int32_t(*id))})
              .ToLong() == 0) {
        return kAgentChoiceMessage;
      }
      agent = static_cast<int32_t>(*id);
    }
  }

  const std::string templet = Trimmed(Posted("templet"));
  // At least one column row must exist: the loop below makes the site's menu from these rows and
  // would otherwise add no item.
  if (templet.empty() ||
      db.Scalar("select count(*) from Templet_Menu where tm_templet=?", {Variant(templet)}).ToLong() == 0) {
    return kTemplateMessage;
  }
  const std::string shuju = Trimmed(Posted("shuju"));
  if (shuju != "1" && shuju != "2") return kCommonSetMessage;

  const std::string term = Trimmed(Posted("term"));
  // A term that passes here is known to parse, which the insert below relies on when it
  // dereferences DateTime::Parse(term) untested. An agent may give 1 to 7 days, so 8 is refused;
  // the administrator has no upper limit.
  std::optional<int64_t> days = DaysFromNow(db, term);
  if (!days || *days < 1) return kTermMessage;
  if (!administrator && *days > kAgentTrialDays) return kAgentTrialMessage;

  Variant price;
  if (std::string problem = ReadPrice(&price); !problem.empty()) return problem;
  const std::string email = Trimmed(Posted("email"));
  const std::string phone = Trimmed(Posted("phone"));
  if (const char* problem = ContactProblem(email, phone)) return problem;

  // Hashed after the last form check and before the transaction opens, so a refused form costs no
  // hashing and the transaction does not stay open during it.
  const std::string hash = HashPassword(password);
  {
    // The block ends the transaction before the site is generated, so a failed generation cannot
    // take the committed rows with it. Every insert for the member belongs inside, before Commit.
    Transaction transaction(db);
    // Checked again inside the transaction: a parallel creation of the same name loses here.
    if (AccountNameTaken(db, name)) return kAccountNameTakenMessage;
    db.Execute(
        "insert into member (m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, m_webprice, "
        "m_AgentName, shuju, pifu, m_email, m_phone) values (?, ?, 1, getdate(), ?, 0, 0, ?, ?, ?, 1, ?, ?)",
        {Variant(name), Variant(hash), Variant(*DateTime::Parse(term)), price, Variant(agent),
         Variant(int32_t(shuju == "2" ? 2 : 1)), Variant(email), Variant(phone)});
    // The id is read back by name, which finds this row because account names are unique. The
    // audit, website and menu rows all use it.
    created_id_ = db.Scalar("select id from member where m_name=?", {Variant(name)}).ToLong();
    // Recorded in the same transaction, so the account and its audit row are committed together.
    // The text leaves out the password and its hash.
    AuditEntry entry = PageAudit(pc, kAuditCreateAccount, created_id_);
    entry.after = "member " + name + " term=" + term + " price=" + price.ToCurrency().ToString() +
                  " agent=" + std::to_string(agent) + " email=" + email + " phone=" + phone;
    RecordAudit(db, entry);
    db.Execute("insert into website (m_id, w_templet, w_Logo, w_UserComText, w_CompanyText, w_Banner, w_Title, "
               "w_FootNote) values (?, ?, 'images/logo.gif', 1, ?, 'images/banner.gif', ?, ?)",
               {Variant(created_id_), Variant(templet), Variant(name), Variant(name), Variant("版权所有 " + name)});
    QueryResult columns =
        db.Select("select id, tm_name, tm_href from Templet_Menu where tm_templet=? order by id", {Variant(templet)});
    // Numbers the menu items from 1 in the order of the template's column ids: three columns give
    // mn_index 1, 2 and 3. Each item keeps its column's id in tm_id.
    int32_t index = 0;
    for (const auto& column : columns.rows) {
      db.Execute("insert into menu (m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, mn_content, tm_id) "
                 "values (?, 0, ?, 1, ?, ?, ?, ?)",
                 {Variant(created_id_), Variant(++index), column[1], column[2], Variant(kFirstColumnText),
                  Variant(int32_t(column[0].ToLong()))});
    }
    transaction.Commit();
  }
  created_name_ = name;

  CreateWebSite generation;
  generation.GenerateNewSite(Variant(created_id_), name);
  return "";
}

// Same course as CreateMember, but without agent, template, common set or term: the level is fixed
// at 2, the creating administrator becomes the agent's own agent, and no website or menu rows are
// written.
std::string AccountCreation::CreateAgent() {
  PageContext& pc = page();
  Connection& db = *pc.connection;
  const Caller caller = CallerOf(*pc.session);
  if (caller.id <= 0 || caller.level < kAdministratorLevel) {
    ShowError(kAdministratorOnlyMessage);
    return "";
  }
  const std::string name = Trimmed(Posted("name"));
  if (const char* problem = AccountNameProblem(db, name)) return problem;
  const std::string password = Posted("password");
  if (const char* problem = NewPasswordProblem(password, Posted("password2"))) return problem;
  Variant price;
  if (std::string problem = ReadPrice(&price); !problem.empty()) return problem;
  const std::string email = Trimmed(Posted("email"));
  const std::string phone = Trimmed(Posted("phone"));
  if (const char* problem = ContactProblem(email, phone)) return problem;

  const std::string hash = HashPassword(password);
  Transaction transaction(db);
  // Repeats the name check made by AccountNameProblem, since another request may have taken the
  // name in between; nothing has been written yet at this point.
  if (AccountNameTaken(db, name)) return kAccountNameTakenMessage;
  // An agent's term is the reseller contract's, not a site's: ten years, like the installation's own.
  db.Execute(
      "insert into member (m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, m_webprice, "
      "m_AgentName, shuju, pifu, m_email, m_phone) "
      "values (?, ?, 2, getdate(), dateadd(d, 3650, getdate()), 0, 0, ?, ?, 1, 1, ?, ?)",
      {Variant(name), Variant(hash), price, Variant(caller.id), Variant(email), Variant(phone)});
  created_id_ = db.Scalar("select id from member where m_name=?", {Variant(name)}).ToLong();
  AuditEntry entry = PageAudit(pc, kAuditCreateAccount, created_id_);
  entry.after = "agent " + name + " price=" + price.ToCurrency().ToString() + " email=" + email + " phone=" + phone;
  RecordAudit(db, entry);
  transaction.Commit();
  created_name_ = name;
  return "";
}

}  // namespace velmora
