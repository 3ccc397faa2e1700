// email (velmora.email): sends one HTML mail to the given address. Sender, subject, body and the
// mail server (host, user, password) are the installation's mail settings (velmora.conf: mail_sender,
// mail_subject, mail_body, mail_server, mail_user, mail_password); the message goes out with
// priority 3, charset gb2312 and content type text/html.
//
//   obj.JMail("member@example.com");
//
// Nothing is written to the response. A failing send (no server configured, server unreachable,
// login, sender or recipient refused, an address that is not one plain address) throws
// velmora::Error kMail, which reaches the page; its text never carries the password.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

class email : public PageComponent {
 public:
  email();

  void JMail(const std::string& recipient);
};

}  // namespace velmora
