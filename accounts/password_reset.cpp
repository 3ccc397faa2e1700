/*
 * Lets a member who forgot the password set a new one through a mailed key. Ask finds the account,
 * applies the hourly limits, stores the key's hash with its audit row and then mails the key.
 * Check and Complete both resolve a key through LinkAccount, which hashes it again and looks for
 * an unused, unexpired row. Complete marks that row used before it calls StorePassword. The
 * password_reset row is the state shared between these separate requests.
 */
#include "accounts/password_reset.h"

#include <sodium.h>

#include "accounts/audit_log.h"
#include "accounts/password_change.h"
#include "accounts/password_rule.h"
#include "platform/error.h"
#include "platform/database/recordset.h"
#include "platform/host/request.h"
#include "platform/installation.h"
#include "platform/mail_sender.h"
#include "platform/random_text.h"

namespace velmora {

namespace {

bool Posted(PageContext& page) { return page.request->ServerVariable("REQUEST_METHOD") == "POST"; }
std::string FormText(PageContext& page, std::string_view name) { return page.request->Form().Item(name).value_or(""); }

}  // namespace

// The hash is unsalted on purpose of lookup: equal keys give equal text, so a row can be found
// with pr_hash=?, which a salted password hash would not allow.
std::string ResetKeyHash(std::string_view key) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    // The high half of the byte comes first, so 0x3f becomes "3f".
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

PasswordReset::PasswordReset() : PageComponent("PasswordReset") {
  // The script receives an empty Variant whichever way Ask ended.
  AddMethod("Ask", [this](Args&) {
    Ask();
    return Variant();
  });
  AddMethod("Check", [this](Args& a) { return Variant(Check(Arg(a, 0).TextOrEmpty())); });
  AddMethod("Complete", [this](Args& a) { return Variant(Complete(Arg(a, 0).TextOrEmpty())); });
}

void PasswordReset::Ask() {
  PageContext& pc = page();
  if (!Posted(pc)) return;
  const std::string name = FormText(pc, "username");
  if (name.empty()) return;
  Connection& db = *pc.connection;
  std::shared_ptr<Recordset> rows =
      db.Query("select id, m_email from member where lower(m_name)=lower(?)", {Variant(name)});
  if (rows->Eof()) return;
  const int32_t id = rows->Field("id").ToLong();
  const std::string address = rows->Field("m_email").TextOrEmpty();
  if (address.empty()) return;
  // Links are limited, silently (the page answers alike), so that nobody can fill a member's mailbox
  // or use the page to mail many members: at most kLinksPerAccount an hour for one account and
  // kLinksPerAddress an hour asked from one client address.
  if (db.Scalar("select count(*) from password_reset where m_id=? and pr_created>dateadd(hh, -1, getdate())",
                {Variant(id)})
          .ToLong() >= kLinksPerAccount) {
    return;
  }
  const std::string client = pc.request != nullptr ? pc.request->ServerVariable("REMOTE_ADDR") : std::string();
  // The rows inserted into password_reset below carry no client address, so this limit counts
  // audit rows. It depends on the audit entry written with each link.
  if (db.Scalar("select count(*) from audit_log where al_action=? and al_addr=? and al_time>dateadd(hh, -1, getdate())",
                {Variant(kAuditPasswordResetLink), Variant(client.substr(0, 64))})
          .ToLong() >= kLinksPerAddress) {
    return;
  }
  const std::string key = RandomHex(kResetKeyBytes);
  const std::string hash = ResetKeyHash(key);
  {
    // The row is committed before the mail goes out, so a link works as soon as it arrives and no
    // transaction stays open while the mail server is contacted.
    Transaction transaction(db);
    db.Execute("insert into password_reset (pr_hash, m_id, pr_created, pr_expires) "
               "values (?, ?, getdate(), dateadd(hh, 1, getdate()))",
               {Variant(hash), Variant(id)});
    AuditEntry entry = PageAudit(pc, kAuditPasswordResetLink, id);
    // No login is needed here, so the account itself is entered as the actor.
    entry.actor = id;
    entry.after = "reset link mailed to " + address;
    RecordAudit(db, entry);
    transaction.Commit();
  }
  const Installation& installation = pc.server->installation();
  MailMessage message;
  message.from = installation.mail.sender;
  message.to = address;
  message.subject = "重设控制面板密码";
  message.content_type = "text/plain";
  // With content_type set to text/plain, html_body carries plain text, and its line breaks are
  // newlines rather than markup.
  message.html_body = "有人为账号 " + name + " 申请了重设密码。请在一小时内打开下面的链接设置新密码（只能使用一次）：\n" +
                      installation.domain + "/Reset.asp?key=" + key +
                      "\n\n如果不是您本人申请，请忽略本邮件，您的密码不会改变。\n";
  try {
    MailSender(installation.mail.server, installation.mail.user, installation.mail.password, pc.server->mail_tally())
        .Send(message);
  } catch (const Error&) {
    // The page answers alike whether or not a mail went out; a link nobody received is ended.
    db.Execute("update password_reset set pr_used=getdate() where pr_hash=?", {Variant(hash)});
  }
}

// This only reads, so opening the page with Check does not use up the link. Expiry is judged by
// the database clock, the one that set pr_expires.
int32_t PasswordReset::LinkAccount(const std::string& key) {
  if (key.empty()) return 0;
  Variant id = page().connection->Scalar(
      "select m_id from password_reset where pr_hash=? and pr_used is null and pr_expires>getdate()",
      {Variant(ResetKeyHash(key))});
  return id.IsEmptyOrNull() ? 0 : id.ToLong();
}

std::string PasswordReset::Check(const std::string& key) {
  const int32_t id = LinkAccount(key);
  if (id == 0) return "";
  return page().connection->Scalar("select m_name from member where id=?", {Variant(id)}).TextOrEmpty();
}

std::string PasswordReset::Complete(const std::string& key) {
  PageContext& pc = page();
  const int32_t id = LinkAccount(key);
  if (id == 0) return kResetLinkMessage;
  if (!Posted(pc)) return "";
  const std::string password = FormText(pc, "password");
  if (const char* problem = NewPasswordProblem(password, FormText(pc, "password2"))) return problem;
  // Taking the link is one statement, so of two posts at once only one goes on.
  if (pc.connection->Execute("update password_reset set pr_used=getdate() "
                             "where pr_hash=? and pr_used is null and pr_expires>getdate()",
                             {Variant(ResetKeyHash(key))}) != 1) {
    // A count other than 1 means that the link was used or ran out after LinkAccount had found it.
    return kResetLinkMessage;
  }
  AuditEntry entry = PageAudit(pc, kAuditPasswordReset, id);
  entry.actor = id;
  // Storing comes after the link is taken; in the reverse order two simultaneous posts could both
  // set a password.
  StorePassword(pc, id, password, entry);
  return "";
}

}  // namespace velmora
