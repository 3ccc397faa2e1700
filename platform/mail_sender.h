// MailSender: sends one HTML mail over SMTP (libcurl), with AUTH (PLAIN or LOGIN, as the server
// offers) when a user is given.
//
//   MailSender sender("mail.example.com:25", "user", "password");
//   sender.Send({.from = "a@x", .to = "b@y", .subject = "Hi", .html_body = "<b>x</b>"});
//
// The message carries Date, From, To, Subject, Message-ID, X-Priority, MIME-Version and
// "Content-Type: <content_type>; charset=<charset>"; the body is encoded in the charset (gb2312 as
// GB18030 bytes) and sent as base64; a subject that is not plain ASCII is sent as RFC 2047 encoded
// words in the charset. Port 465 speaks TLS from the start; on other ports STARTTLS is used when the
// server offers it (with certificate checks), plain SMTP otherwise.
//
// The password never appears in any log or error text: libcurl's own trace is off, and the error text
// carries only libcurl's reason and the server's last reply lines.
// Failure: a missing server, a sender or recipient address that is not one plain address, an
// unreachable server, a refused login, sender or recipient throw velmora::Error kMail naming the
// server ("host:port") and the reason; each Send, handed over or failed, is counted in the tally
// the sender was given (mail_tally.h). Thread-safety: Send may run on several threads at once.
#pragma once

#include <string>

#include "platform/mail_tally.h"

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
  // server: "host", "host:port" or "[v6 address]:port" (port 25 by default); user empty: no AUTH.
  // tally: where each Send is counted (may be null: not counted); it must outlive the sender.
  MailSender(std::string server, std::string user, std::string password, MailTally* tally = nullptr);
  void Send(const MailMessage& message) const;

  const std::string& host() const { return host_; }
  int port() const { return port_; }

 private:
  std::string host_;
  int port_ = 25;
  void Transmit(const MailMessage& message) const;

  std::string user_;
  std::string password_;
  MailTally* tally_ = nullptr;
};

// The message text (headers, blank line, base64 body; CR LF line ends) that Send transmits.
// Throws velmora::Error kMail for an address that is not one plain address.
std::string ComposeMailMessage(const MailMessage& message);

}  // namespace velmora
