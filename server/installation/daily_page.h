// RunDailyPage: runs one method of the daily run (velmora.DailyRun, daily/daily_run.h) in a page of
// its own, in this process, the way the control panel's pages create components: the session is of
// the administrator's level and names no account, so the audit log shows the daily run itself as
// the actor. Used by "velmora-server --run-daily" and "--restore-member NAME" and by the server's
// own daily timer (server/host/daily_timer.h).
//
//   std::string report = RunDailyPage(installation, "Run");             // what it did
//   std::string problem = RunDailyPage(installation, "RestoreMember", "anna");
//   std::string problem = RunDailyPage(installation, "BackupMember", "anna", "/root/anna.tar.gz");
//
// The installation's library_dir must hold libvelmora.so. Failure: throws velmora::Error (the page's
// error, or the error page's message when the component refused).
// Thread-safety: each call makes its own host; calls may run on several threads.
#pragma once

#include <string>
#include <string_view>

#include "platform/installation.h"
#include "platform/mail_tally.h"

namespace velmora {

// `mails`: where the mails the run sends are counted (may be null).
std::string RunDailyPage(const Installation& installation, std::string_view method, const std::string& argument = "",
                         const std::string& second = "", MailTally* mails = nullptr);

}  // namespace velmora
