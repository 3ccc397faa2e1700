/*
 * Runs the site's mail component from a page and checks what reaches the mail server, the page and
 * the mail_sent table. Each test fills in the mail settings first and then invokes JMail in a page
 * that carries the request token. Deliveries go to a local SMTP listener that records the session.
 * Failures are brought about by an unused loopback port, a bad address or an empty server name,
 * and must come out of the call as an Error.
 */
#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/error.h"
#include "framework/request_guards.h"
#include "tests/tools/smtp_listener.h"
#include "tools/email.h"
#include "tests/tools/tools_fixture.h"

namespace velmora::testing {
namespace {

class EmailTest : public ToolsTest {
 protected:
  // Mail settings as velmora.conf gives them; must run before the host is first used.
  void Configure(const std::string& server, const std::string& user, const std::string& password) {
    MailSettings& mail = inst_.installation().mail;
    mail.sender = "service@velmora.example";
    mail.subject = "网站开通通知";
    mail.body = "<p>您的网站已经开通。</p>";
    mail.server = server;
    mail.user = user;
    mail.password = password;
  }

  void Send(const std::string& recipient) {
    auto session = MemberSession("anna");
    auto page = inst_.BeginPage("/admin/Admin_email.asp", session, WithRequestToken(*session));
    auto mail = page->CreateObject("velmora.email");
    Args args{Variant(recipient)};
    // A failed send throws out of Invoke, so on this path too the page is ended and its output
    // kept before the error goes on to the test.
    try {
      mail->Invoke("JMail", args);
    } catch (...) {
      body_ = page->response().Body();
      page->End();
      throw;
    }
    body_ = page->response().Body();
    page->End();
  }

  std::string body_;
};

// Who may send, and how often: (session, mails already sent in the last hour) -> sent or refused.
// The server is unreachable, so a mail that is sent reaches the page as the send's error.
TEST_F(EmailTest, OnlyLoggedInAccountsSendAndEachAtMostTheHourlyLimit) {
  Configure("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "mailer", "conf-secret");
  const struct {
    const char* name;
    bool logged_in;
    int sent_this_hour;
    int sent_earlier;  // more than an hour ago
    const char* refusal;  // nullptr: sent
  } cases[] = {
      {"not logged in", false, 0, 0, kNotLoggedInMessage},
      {"first mail", true, 0, 0, nullptr},
      {"last mail of the hour", true, kMailsPerHour - 1, 0, nullptr},
      {"past the limit", true, kMailsPerHour, 0, kMailRateMessage},
      {"old mails do not count", true, 0, 3 * kMailsPerHour, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connection& db = inst_.db();
    db.Execute("delete from mail_sent");
    for (int i = 0; i < c.sent_this_hour; ++i) {
      // Thirty minutes old, so within the hour. Member 8's rows must not count: with them the last
      // allowed mail would face twice kMailsPerHour - 1 earlier mails.
      db.Execute("insert into mail_sent (m_id, sent_at) values (7, dateadd(n, -30, getdate()))");
      db.Execute("insert into mail_sent (m_id, sent_at) values (8, getdate())");  // another member's
    }
    for (int i = 0; i < c.sent_earlier; ++i) {
      // One minute past the hour; if these rows counted, three times the limit would refuse the
      // mail.
      db.Execute("insert into mail_sent (m_id, sent_at) values (7, dateadd(n, -61, getdate()))");
    }
    auto session = c.logged_in ? MemberSession("anna") : inst_.host().NewSession();
    // Set for both kinds of session, so the case that is not logged in is refused for the missing
    // login and not for a missing member number.
    session->Set("UserID", Variant(int16_t{7}));
    auto page = inst_.BeginPage("/admin/Admin_email.asp", session, WithRequestToken(*session));
    auto mail = page->CreateObject("velmora.email");
    Args args{Variant("anna@example.com")};
    bool sent = false;
    try {
      // A refusal returns normally and leaves a redirect, while an attempted send throws; the
      // catch is therefore what marks the mail as sent.
      mail->Invoke("JMail", args);
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kMail);
      sent = true;
    }
    const std::string redirect = page->response().RedirectLocation();
    page->End();
    const int64_t recorded =
        db.Scalar("select count(*) from mail_sent where m_id=7 and sent_at>dateadd(hh, -1, getdate())").ToLong();
    if (c.refusal) {
      EXPECT_FALSE(sent);
      EXPECT_EQ(redirect, ErrorRedirect(*page, c.refusal));
      EXPECT_EQ(recorded, c.sent_this_hour);
    } else {
      EXPECT_TRUE(sent);
      // The attempt is on record although the server could not be reached, so failed sends use up
      // the limit as well.
      EXPECT_EQ(recorded, c.sent_this_hour + 1);
    }
  }
}

TEST_F(EmailTest, SendsTheConfiguredMessageToTheRecipient) {
  SmtpListener smtp({.offer_auth = true, .user = "mailer", .password = "conf-secret"});
  Configure(smtp.server(), "mailer", "conf-secret");
  // The blanks around the address must be gone in the recipient checked below.
  Send(" anna@example.com ");
  EXPECT_EQ(body_, "") << "the component writes nothing";

  std::optional<SmtpSession> got = smtp.WaitForSession();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->authenticated);
  EXPECT_EQ(got->mail_from, "<service@velmora.example>");
  ASSERT_EQ(got->rcpt_to.size(), 1u);
  EXPECT_EQ(got->rcpt_to[0], "<anna@example.com>");
  CodePage gb = CodePage::FromName("GB2312");
  EXPECT_EQ(DecodeHeaderWords(HeaderValue(got->data, "Subject"), gb), "网站开通通知");
  EXPECT_EQ(HeaderValue(got->data, "Content-Type"), "text/html; charset=gb2312");
  EXPECT_EQ(HeaderValue(got->data, "X-Priority"), "3");
  EXPECT_EQ(DecodeBody(got->data, gb), "<p>您的网站已经开通。</p>");
}

TEST_F(EmailTest, UnreachableServerReachesThePageWithoutThePassword) {
  Configure("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "mailer", "conf-secret");
  try {
    Send("anna@example.com");
    FAIL() << "the failed send must reach the page";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kMail);
    EXPECT_EQ(e.description().find("conf-secret"), std::string::npos) << e.description();
  }
  EXPECT_EQ(body_, "");
}

TEST_F(EmailTest, BadRecipientReachesThePage) {
  // A working listener, so that the errors come from the address and not from a failed connection.
  // The second address would add a Bcc line to the header if its line break got through.
  SmtpListener smtp;
  Configure(smtp.server(), "", "");
  EXPECT_THROW(Send(""), Error);
  EXPECT_THROW(Send("anna@example.com\r\nBcc: everyone@example.com"), Error);
}

TEST_F(EmailTest, MissingServerSettingReachesThePage) {
  Configure("", "", "");
  EXPECT_THROW(Send("anna@example.com"), Error);
}

}  // namespace
}  // namespace velmora::testing
