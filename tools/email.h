// email (velmora.email): sends one HTML mail to the given address. Sender, subject, body and the
// mail server (host, user, password) are the installation's mail settings (velmora.conf: mail_sender,
// mail_subject, mail_body, mail_server, mail_user, mail_password); the message goes out with
// priority 3, charset gb2312 and content type text/html.
//
//   obj.JMail("member@example.com");
//
// Only a logged-in account sends (else the not-logged-in error page), and each account at most
// kMailsPerHour mails in any hour (table mail_sent; past the limit the error page says so and nothing
// is sent). Nothing else is written to the response. A failing send (no server configured, server unreachable,
// login, sender or recipient refused, an address that is not one plain address) throws
// velmora::Error kMail, which reaches the page; its text never carries the password.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

inline constexpr int kMailsPerHour = 10;
extern const char* const kMailRateMessage;  // names the limit of 10

class email : public PageComponent {
 public:
  email();

  void JMail(const std::string& recipient);
};

}  // namespace velmora
