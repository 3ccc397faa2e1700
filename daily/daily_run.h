// DailyRun (velmora.DailyRun): the business's daily work, one piece of code that the server runs once
// a day by itself (server/host/daily_timer.h) and that "velmora-server --run-daily" runs for cron
// or a systemd timer, both through an in-process page of the administrator's level:
//
//   1. reminder mails before a term ends, at the stages of `reminder_days` (30, 7, 1): a member
//      gets the mail of the nearest stage it has reached, once per term and stage;
//   2. renewal from the balance for members that turned it on (m_autorenew), from one day before
//      the term's end, by the term page's charge (member_renewal.h); a balance that does not cover
//      it gets one mail per term instead;
//   3. lock once the term ended more than `grace_days` ago (member_lock.h);
//   4. deletion of members locked and ended for longer than `retention_days`, each archived first
//      (member_archive.h); archives older than `archive_days` are removed;
//   5. a summary mail to the administrators and to each agent for its own members; the
//      administrators' also says how the last nightly backup went.
//
//   var run = Server.CreateObject("velmora.DailyRun");
//   var report = run.Run();          // what it did, one line each; "" when another host holds the lease
//   var report = run.RunIfDue();     // only when the day's run is due (daily_run_hour, database clock)
//   var problem = run.RestoreMember("anna");
//   var problem = run.BackupMember("anna", "/root/anna.tar.gz");        // one member, while it stays (audited)
//   var problem = run.RestoreMemberFrom("anna", "/root/anna.tar.gz");   // back as that archive has it
//   var problem = run.BackupMemberNow("anna");   // into the backup folder (backup/backup_folder.h)
//   var lines = run.MemberBackups();             // "name\tsize\ttime\tmember" a line, newest first
//   var problem = run.SendMemberBackup("member-anna-20270104-060000.tar.gz");   // the page's download
//
// The four days' settings are those in effect: the ones the administrator stored on the settings
// page, else velmora.conf's (accounts/business_days.h).
// Only one host at a time runs it: the run holds the lease row of `daily_lease` (taken by one
// statement, for at most an hour). Every step records what it did in `daily_done` (unique per kind,
// member, term and stage) or changes the very state it reads, so a second run, or a run after a
// crash half-way, does nothing twice. A mail is claimed before it is sent and the claim given back
// when the send fails. Dates are the database clock's.
// Only a session of level 6 runs it. Run, RestoreMember, BackupMember, BackupMemberNow and
// RestoreMemberFrom run only on a POST carrying the token. SendMemberBackup sends only a file the
// backup folder's listing names as a member's backup.
// Failure: a member's failing step is reported in the result and passed over; statement errors
// outside the members' steps reach the page.
#pragma once

#include <string>
#include <vector>

#include "framework/page_component.h"

namespace velmora {

class DailyRun : public PageComponent {
 public:
  DailyRun();

 private:
  std::string Run(bool only_when_due);
  std::string RestoreMember(const std::string& name);
  std::string BackupMember(const std::string& name, const std::string& file);
  std::string RestoreMemberFrom(const std::string& name, const std::string& file);
  std::string BackupMemberNow(const std::string& name);
  std::string MemberBackups();
  std::string SendMemberBackup(const std::string& file);
  bool Due();
  void Remind(std::vector<std::string>& report);
  void Renew(std::vector<std::string>& report);
  void Lock(std::vector<std::string>& report);
  void Delete(std::vector<std::string>& report);
  void Summarize(std::vector<std::string>& report);
  // Claims a row of daily_done; false when it was claimed before.
  bool Claim(const char* kind, int32_t member, const std::string& term, int stage, const std::string& name,
             int32_t agent);
  void Unclaim(const char* kind, int32_t member, const std::string& term, int stage);

  std::string holder_;
};

}  // namespace velmora
