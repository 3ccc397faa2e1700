// MailSender: sends one HTML mail over SMTP (libcurl), with AUTH LOGIN/PLAIN when a user is given.
//
//   MailSender sender("mail.example.com:25", "user", "password");
//   sender.Send({.from = "a@x", .to = "b@y", .subject = "Hi", .html_body = "<b>x</b>"});
//
// The message carries Content-Type text/html with the charset, X-Priority, Date, Message-ID; its
// subject and body are encoded in the charset (gb2312 as GB18030 bytes). The password never appears
// in any log or error text.
// Failure: an unreachable server, a refused login or recipient throw velmora::Error kMail with the
// server's answer. Thread-safety: one send at a time per object.
#pragma once

#include <string>

namespace velmora {

struct MailMessage {
  std::string from;
  std::string to;
  std::string subject;    // UTF-8
  std::string html_body;  // UTF-8
  int priority = 3;
  std::string charset = "gb2312";
  std::string content_type = "text/html";
};

class MailSender {
 public:
  // server: "host" or "host:port" (port 25 by default).
  MailSender(std::string server, std::string user, std::string password);
  void Send(const MailMessage& message) const;

 private:
  std::string host_;
  int port_ = 25;
  std::string user_;
  std::string password_;
};

}  // namespace velmora
