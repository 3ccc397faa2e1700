// "Forgot password" over HTTP with the mail going to a real SMTP listener: the same answer for every
// name, a one-time link valid for an hour and kept hashed, the reset through the panel's password
// change (the language editions too), and the audit rows.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/installation.h"
#include "tests/server/demo_server.h"
#include "tests/tools/smtp_listener.h"

namespace velmora::testing {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";

class PasswordResetPages : public DemoServer {
 protected:
  void Configure(Installation& installation) override {
    installation.mail.server = smtp_.server();
    installation.mail.sender = "panel@example.com";
    code_page_ = installation.code_page;
  }

  std::string Post(const std::string& path, const std::string& form) {
    auto res = Client().Post(path, form, kForm);
    if (!res) return "(no answer)";
    return std::to_string(res->status) + " " + code_page_.Decode(res->body);
  }
  std::string Get(const std::string& path) {
    auto res = Client().Get(path);
    if (!res) return "(no answer)";
    return std::to_string(res->status) + " " + code_page_.Decode(res->body);
  }
  int LoginStatus(const std::string& name, const std::string& password) {
    auto res = Client().Post("/Login.asp", "username=" + name + "&password=" + password, kForm);
    return res ? res->status : 0;
  }
  // The key of the link in the next mail that arrives, "" when none came.
  std::string MailedKey(std::string* to = nullptr) {
    std::optional<SmtpSession> mail = smtp_.WaitForSession();
    if (!mail) return "";
    if (to) *to = mail->rcpt_to.empty() ? "" : mail->rcpt_to[0];
    std::smatch m;
    const std::string body = DecodeBody(mail->data, code_page_);
    if (!std::regex_search(body, m, std::regex("/Reset\\.asp\\?key=([0-9a-f]{64})"))) return "(no link) " + body;
    return m[1];
  }
  int64_t Count(const std::string& sql) { return OpenDb()->Scalar(sql).ToLong(); }

  SmtpListener smtp_;
  CodePage code_page_ = CodePage::FromName("gb2312");
};

TEST_F(PasswordResetPages, MailsAOneTimeLinkAndAnswersAlikeForEveryName) {
  OpenDb()->Execute("update member set m_email='anna@example.com' where m_name='anna'");
  EXPECT_NE(Get("/Login.asp").find("href=\"Forgot.asp\""), std::string::npos);

  const std::string answer = Post("/Forgot.asp", "username=ANNA");
  ASSERT_EQ(answer.rfind("200 ", 0), 0u) << answer << Log();
  EXPECT_NE(answer.find("id=\"reset-sent\""), std::string::npos) << answer;
  std::string to;
  const std::string key = MailedKey(&to);
  ASSERT_EQ(key.size(), 64u) << key;
  EXPECT_EQ(to, "<anna@example.com>");
  // Nobody can tell from the page whether a name exists or has an address; neither gets a mail.
  EXPECT_EQ(Post("/Forgot.asp", "username=nobody"), answer);
  EXPECT_EQ(Post("/Forgot.asp", "username=bob"), answer);
  EXPECT_EQ(Count("select count(*) from password_reset"), 1);
  EXPECT_EQ(Count("select count(*) from password_reset where pr_hash='" + key + "'"), 0) << "kept hashed";
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='password_reset_link' and "
                  "al_target=(select id from member where m_name='anna')"),
            1);

  EXPECT_NE(Get("/Reset.asp?key=" + key).find("id=\"reset-name\">anna<"), std::string::npos);
  // A typing mistake keeps the link.
  EXPECT_NE(Post("/Reset.asp?key=" + key, "password=newpass1&password2=other").find("id=\"reset-error\""),
            std::string::npos);
  const std::string done = Post("/Reset.asp?key=" + key, "password=newpass1&password2=newpass1");
  EXPECT_NE(done.find("id=\"reset-done\""), std::string::npos) << done << Log();
  EXPECT_EQ(LoginStatus("anna", "newpass1"), 302);
  EXPECT_EQ(Count("select count(*) from member where m_name='anna_Eng' and "
                  "m_password=(select m_password from member where m_name='anna')"),
            1);
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='password_reset' and "
                  "al_actor=(select id from member where m_name='anna')"),
            1);
  // Once only.
  EXPECT_NE(Post("/Reset.asp?key=" + key, "password=again22&password2=again22").find("id=\"reset-invalid\""),
            std::string::npos);
  EXPECT_EQ(LoginStatus("anna", "again22"), 200);
  EXPECT_NE(Get("/Reset.asp?key=" + std::string(64, '0')).find("id=\"reset-invalid\""), std::string::npos);
}

TEST_F(PasswordResetPages, ALinkEndsAfterAnHour) {
  OpenDb()->Execute("update member set m_email='anna@example.com' where m_name='anna'");
  Post("/Forgot.asp", "username=anna");
  const std::string key = MailedKey();
  ASSERT_EQ(key.size(), 64u) << key;
  EXPECT_EQ(Count("select count(*) from password_reset where pr_expires>dateadd(mi, 59, getdate()) and "
                  "pr_expires<=dateadd(mi, 61, getdate())"),
            1);
  OpenDb()->Execute("update password_reset set pr_expires=dateadd(s, -1, getdate())");
  EXPECT_NE(Post("/Reset.asp?key=" + key, "password=newpass1&password2=newpass1").find("id=\"reset-invalid\""),
            std::string::npos);
  EXPECT_EQ(LoginStatus("anna", "anna123"), 302);
}

// The links are limited per account and per client address, and the page answers alike all the
// same: a fourth ask within the hour mails nothing, and neither does an ask from an address that
// already asked ten times.
TEST_F(PasswordResetPages, LinksAreLimitedPerAccountAndPerAddress) {
  OpenDb()->Execute("update member set m_email='anna@example.com' where m_name='anna'");
  OpenDb()->Execute("update member set m_email='carl@example.com' where m_name='carl'");
  const std::string answer = Post("/Forgot.asp", "username=anna");
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      EXPECT_EQ(Post("/Forgot.asp", "username=anna"), answer);
    }
    EXPECT_EQ(MailedKey().size(), 64u) << i;
  }
  EXPECT_EQ(Post("/Forgot.asp", "username=anna"), answer);
  EXPECT_FALSE(smtp_.WaitForSession(std::chrono::milliseconds(500)));
  EXPECT_EQ(Count("select count(*) from password_reset"), 3);

  for (int i = 0; i < 7; ++i) {
    OpenDb()->Execute("insert into audit_log (al_time, al_actor, al_behalf, al_action, al_target, al_before, al_after, "
                      "al_addr, al_via) values (getdate(), 0, 0, 'password_reset_link', 0, '', '', '127.0.0.1', '')");
  }
  EXPECT_EQ(Post("/Forgot.asp", "username=carl"), answer);
  EXPECT_FALSE(smtp_.WaitForSession(std::chrono::milliseconds(500)));
  EXPECT_EQ(Count("select count(*) from password_reset"), 3);
}

}  // namespace
}  // namespace velmora::testing
