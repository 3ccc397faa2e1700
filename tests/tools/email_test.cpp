#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/error.h"
#include "tests/tools/smtp_listener.h"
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

TEST_F(EmailTest, SendsTheConfiguredMessageToTheRecipient) {
  SmtpListener smtp({.offer_auth = true, .user = "mailer", .password = "conf-secret"});
  Configure(smtp.server(), "mailer", "conf-secret");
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
