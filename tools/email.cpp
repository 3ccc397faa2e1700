#include "tools/email.h"

#include "platform/host/server.h"
#include "platform/installation.h"
#include "platform/mail_sender.h"

namespace velmora {

email::email() : PageComponent("email") {
  AddMethod("JMail", [this](Args& args) {
    JMail(Arg(args, 0).ToText());
    return Variant();
  });
}

void email::JMail(const std::string& recipient) {
  const MailSettings& settings = page().server->installation().mail;
  size_t first = recipient.find_first_not_of(' ');
  size_t last = recipient.find_last_not_of(' ');
  MailMessage message;
  message.from = settings.sender;
  message.to = first == std::string::npos ? "" : recipient.substr(first, last - first + 1);
  message.subject = settings.subject;
  message.html_body = settings.body;
  message.priority = 3;
  message.charset = "gb2312";
  message.content_type = "text/html";
  MailSender(settings.server, settings.user, settings.password).Send(message);
}

}  // namespace velmora
