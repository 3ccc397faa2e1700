/*
 * Sends the installation's fixed mail to an address given by the page, for accounts still under
 * the hourly limit. JMail counts the account's recent rows in mail_sent, adds one and commits it
 * before it hands the message to MailSender. A send that then fails has therefore already used up
 * one of the account's mails.
 */
#include "tools/email.h"

#include "framework/request_guards.h"
#include "platform/database/connection.h"
#include "platform/host/server.h"
#include "platform/installation.h"
#include "platform/mail_sender.h"

namespace velmora {

const char* const kMailRateMessage =
    "<strong><font color=red>发信太频繁：每个会员每小时最多发送 10 封邮件，请稍后再试。</font></strong><br>";

email::email() : PageComponent("email") {
  AddMethod("JMail", [this](Args& args) {
    JMail(Arg(args, 0).ToText());
    return Variant();
  });
}

void email::JMail(const std::string& recipient) {
  // Logged-in accounts only, each at most kMailsPerHour mails in an hour.
  if (!CheckUserLevel(0)) return;
  Connection& connection = *page().connection;
  const Variant account = page().session->Get("UserID");
  {
    Transaction transaction(connection);
    const int64_t sent = connection
                             .Scalar("select count(*) from mail_sent where m_id=? and sent_at>dateadd(hh, -1, getdate())",
                                     {account})
                             .ToLong();
    // With the limit at 10, the tenth mail finds 9 rows and passes; the eleventh finds 10 and
    // returns before the insert, so a refused try adds no row.
    if (sent >= kMailsPerHour) {
      ShowError(kMailRateMessage);
      return;
    }
    connection.Execute("insert into mail_sent (m_id, sent_at) values (?, getdate())", {account});
    transaction.Commit();
  }
  const MailSettings& settings = page().server->installation().mail;
  size_t first = recipient.find_first_not_of(' ');
  size_t last = recipient.find_last_not_of(' ');
  MailMessage message;
  message.from = settings.sender;
  // An address of spaces only becomes empty here, because substr would throw on npos as its start.
  message.to = first == std::string::npos ? "" : recipient.substr(first, last - first + 1);
  message.subject = settings.subject;
  message.html_body = settings.body;
  message.priority = 3;
  message.charset = "gb2312";
  message.content_type = "text/html";
  MailSender(settings.server, settings.user, settings.password, page().server->mail_tally()).Send(message);
}

}  // namespace velmora
