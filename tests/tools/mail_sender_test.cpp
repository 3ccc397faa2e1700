/*
 * Lets the mail sender talk to a local SMTP listener and reads back the session the listener
 * recorded. A sender is built from the server text, user and password; Send then delivers one
 * message or throws an Error numbered err::kMail. Some failing cases also check the error text,
 * which must name the server or the reply code and leave out the password. The last test reads
 * host and port without sending anything.
 */
#include "platform/mail_sender.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/error.h"
#include "tests/tools/smtp_listener.h"

namespace velmora {
namespace {

using testing::DecodeBody;
using testing::DecodeHeaderWords;
using testing::HeaderValue;
using testing::SmtpListener;

MailMessage ChineseMessage() {
  MailMessage m;
  m.from = "service@velmora.example";
  m.to = "anna@example.com";
  // 30 double-byte characters and 3 ASCII ones make 63 bytes in GB2312, or 84 characters in
  // base64. An encoded word in a mail header may have 75 at most, so this subject needs more than
  // one.
  m.subject = "欢迎使用自助建站系统 - 您的网站已经开通，请登录管理后台完善资料";
  // SMTP gives a leading dot a meaning of its own: the sender doubles it and the receiver drops
  // one. Sent without doubling, the second line would arrive without its dot.
  m.html_body = "<p><b>尊敬的会员</b>：您好！</p>\r\n.line starting with a dot\r\n";
  return m;
}

TEST(MailSenderTest, DeliversHtmlMessageWithLogin) {
  SmtpListener smtp({.offer_auth = true, .user = "mailer", .password = "p@ss:word"});
  MailMessage message = ChineseMessage();
  MailSender(smtp.server(), "mailer", "p@ss:word").Send(message);

  std::optional<testing::SmtpSession> got = smtp.WaitForSession();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->authenticated) << "user " << got->auth_user;
  EXPECT_EQ(got->mail_from, "<service@velmora.example>");
  ASSERT_EQ(got->rcpt_to.size(), 1u);
  EXPECT_EQ(got->rcpt_to[0], "<anna@example.com>");

  CodePage gb = CodePage::FromName("GB2312");
  EXPECT_EQ(HeaderValue(got->data, "Content-Type"), "text/html; charset=gb2312");
  EXPECT_EQ(HeaderValue(got->data, "X-Priority"), "3");
  EXPECT_EQ(HeaderValue(got->data, "To"), "anna@example.com");
  EXPECT_EQ(HeaderValue(got->data, "From"), "service@velmora.example");
  EXPECT_EQ(DecodeHeaderWords(HeaderValue(got->data, "Subject"), gb), message.subject);
  EXPECT_EQ(DecodeBody(got->data, gb), message.html_body);
  // Both values differ from one message to the next, so only their presence is checked.
  EXPECT_NE(HeaderValue(got->data, "Date"), "");
  EXPECT_NE(HeaderValue(got->data, "Message-ID"), "");
}

TEST(MailSenderTest, PlainSubjectAndNoLoginWithoutUser) {
  SmtpListener smtp;
  MailMessage message = ChineseMessage();
  message.subject = "Your site is ready";
  MailSender(smtp.server(), "", "").Send(message);

  std::optional<testing::SmtpSession> got = smtp.WaitForSession();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(HeaderValue(got->data, "Subject"), "Your site is ready");
  // rfind with start 0 gives 0 just when the command begins with AUTH, so this says that no login
  // was tried.
  for (const std::string& command : got->commands) EXPECT_NE(command.rfind("AUTH", 0), 0u) << command;
}

TEST(MailSenderTest, RefusedLoginIsAnErrorWithoutThePassword) {
  SmtpListener smtp({.offer_auth = true, .user = "mailer", .password = "right"});
  try {
    MailSender(smtp.server(), "mailer", "wrong-secret").Send(ChineseMessage());
    FAIL() << "a refused login must fail the send";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kMail);
    EXPECT_NE(e.description().find(smtp.server()), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find("wrong-secret"), std::string::npos) << e.description();
  }
  std::optional<testing::SmtpSession> got = smtp.WaitForSession();
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->authenticated);
  // The refused login ends the exchange before any message text is sent.
  EXPECT_EQ(got->data, "");
}

TEST(MailSenderTest, RefusedRecipientIsAnError) {
  SmtpListener smtp({.offer_auth = false, .user = "", .password = "", .rcpt_reply = 550});
  try {
    MailSender(smtp.server(), "", "").Send(ChineseMessage());
    FAIL() << "a refused recipient must fail the send";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kMail);
    EXPECT_NE(e.description().find("550"), std::string::npos) << e.description();
  }
}

TEST(MailSenderTest, UnreachableServerIsAnErrorWithoutThePassword) {
  std::string server = "127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
  try {
    MailSender(server, "mailer", "top-secret").Send(ChineseMessage());
    FAIL() << "an unreachable server must fail the send";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kMail);
    EXPECT_NE(e.description().find(server), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find("top-secret"), std::string::npos) << e.description();
  }
}

TEST(MailSenderTest, RefusesAddressesThatAreNotOnePlainAddress) {
  SmtpListener smtp;
  // The listener is running, so the errors come from the addresses and not from the connection.
  // Brackets are refused too: the sender puts them around the address itself, as the recipient
  // check in the first test shows.
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"service@velmora.example", ""},
      {"service@velmora.example", "anna"},
      {"service@velmora.example", "anna@example.com\r\nBcc: all@example.com"},
      {"service@velmora.example", "anna@example.com, bob@example.com"},
      {"service@velmora.example", "<anna@example.com>"},
      {"", "anna@example.com"},
      {"service@velmora.example\r\nX-Evil: 1", "anna@example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    MailMessage message = ChineseMessage();
    message.from = c.from;
    message.to = c.to;
    try {
      MailSender(smtp.server(), "", "").Send(message);
      // Not FAIL, which would leave the test at once and skip the remaining addresses.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kMail);
    }
  }
}

TEST(MailSenderTest, MissingServerIsAnError) {
  try {
    MailSender("", "", "").Send(ChineseMessage());
    FAIL() << "no server configured must fail";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kMail);
  }
}

TEST(MailSenderTest, ServerTextGivesHostAndPort) {
  // Without a port the default is 25. A port that is not a number, or is too large, such as 70000
  // where 65535 is the highest, gives -1 while the host is still read. Colons inside the brackets
  // of an IPv6 address do not start a port.
  const struct {
    const char* server;
    const char* host;
    int port;
  } cases[] = {
      {"mail.example.com", "mail.example.com", 25},
      {"mail.example.com:2525", "mail.example.com", 2525},
      {" 127.0.0.1:587 ", "127.0.0.1", 587},
      {"[::1]:465", "[::1]", 465},
      {"[::1]", "[::1]", 25},
      {"mail.example.com:x", "mail.example.com", -1},
      {"mail.example.com:70000", "mail.example.com", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    MailSender sender(c.server, "", "");
    EXPECT_EQ(sender.host(), c.host);
    EXPECT_EQ(sender.port(), c.port);
  }
}

}  // namespace
}  // namespace velmora
