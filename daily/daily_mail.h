// The texts of the daily run's mails, from files of the installation that the operator edits:
// "<installation>/mail/<name>.txt" (the folder beside the web root), in the installation's code
// page. The first line is "Subject: ..." and the text after the blank line is the body (plain
// text); "{key}" placeholders are replaced by the values given. A missing file gives the built-in
// text of that name.
//
//   MailText text = LoadMailText(installation, "reminder", {{"name", "anna"}, {"days", "7"}});
//   SendDailyMail(installation, "anna@example.com", text);
//
// Names: "reminder" ({name}, {days}, {end}, {price}, {balance}, {domain}), "renewal_short" ({name},
// {end}, {price}, {balance}, {domain}) and "summary" ({name}, {date}, {list}).
// Failure: an unreadable file throws velmora::Error; a failing send throws kMail (mail_sender.h).
#pragma once

#include <map>
#include <string>

#include "platform/installation.h"
#include "platform/mail_tally.h"

namespace velmora {

struct MailText {
  std::string subject;  // UTF-8
  std::string body;     // UTF-8
};

MailText LoadMailText(const Installation& installation, const std::string& name,
                      const std::map<std::string, std::string>& values);

// `tally`: where the mail is counted, sent or failed (may be null).
void SendDailyMail(const Installation& installation, const std::string& to, const MailText& text,
                   MailTally* tally = nullptr);

}  // namespace velmora
