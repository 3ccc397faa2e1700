/*
 * Does the daily upkeep of member accounts and gives administrators the backup and restore of
 * single members. Run takes a lease in the database, passes one report list through its five steps
 * (remind, renew, lock, delete, summarize) and notes the day once they have finished. Rows in
 * daily_done tie an action to a member, a term and a stage. They keep a mail from being sent
 * twice, and Summarize reads the day's rows to build its lists, so it has to run last.
 */
#include "daily/daily_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>

#include "accounts/audit_log.h"
#include "accounts/business_days.h"
#include "accounts/member_archive.h"
#include "accounts/member_editions.h"
#include "accounts/member_lock.h"
#include "accounts/member_renewal.h"
#include "accounts/member_sites.h"
#include "backup/backup_folder.h"
#include "daily/daily_mail.h"
#include "framework/request_guards.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/random_text.h"

namespace velmora {

namespace {

constexpr const char* kRemind = "remind";
constexpr const char* kRenew = "renew";
constexpr const char* kShort = "short";
constexpr const char* kLock = "lock";
constexpr const char* kDelete = "delete";
constexpr const char* kSummary = "summary";
// The reason the closed site of a member locked by the daily run gives: "使用期限已到" (the term of
// use has ended).
constexpr const char* kTermEndedLockReason = "使用期限已到";

std::string Describe(const std::exception& e) {
  if (auto* error = dynamic_cast<const Error*>(&e)) return error->description();
  return e.what();
}

// Keeps what stands before the first space, "YYYY-MM-DD" of "YYYY-MM-DD HH:MM:SS"; a text without
// a space stays whole.
std::string DateOnly(const Variant& date) {
  std::string text = date.TextOrEmpty();
  return text.substr(0, text.find(' '));
}

}  // namespace

DailyRun::DailyRun() : PageComponent("DailyRun") {
  // Run and RunIfDue share one method; the flag only decides whether Due is asked first.
  AddMethod("Run", [this](Args&) { return Variant(Run(false)); });
  AddMethod("RunIfDue", [this](Args&) { return Variant(Run(true)); });
  AddMethod("RestoreMember", [this](Args& a) { return Variant(RestoreMember(Arg(a, 0).TextOrEmpty())); });
  AddMethod("BackupMember", [this](Args& a) {
    return Variant(BackupMember(Arg(a, 0).TextOrEmpty(), Arg(a, 1).TextOrEmpty()));
  });
  AddMethod("RestoreMemberFrom", [this](Args& a) {
    return Variant(RestoreMemberFrom(Arg(a, 0).TextOrEmpty(), Arg(a, 1).TextOrEmpty()));
  });
  AddMethod("BackupMemberNow", [this](Args& a) { return Variant(BackupMemberNow(Arg(a, 0).TextOrEmpty())); });
  AddMethod("MemberBackups", [this](Args&) { return Variant(MemberBackups()); });
  AddMethod("SendMemberBackup", [this](Args& a) { return Variant(SendMemberBackup(Arg(a, 0).TextOrEmpty())); });
  char host[256] = {};
  // One byte less than the buffer is offered, so the last byte stays zero and even a cut host name
  // is terminated.
  gethostname(host, sizeof host - 1);
  // The random part keeps two objects of the same process apart, which host and process number
  // alone would not.
  holder_ = std::string(host) + ":" + std::to_string(getpid()) + ":" + RandomHex(4);
}

bool DailyRun::Due() {
  Connection& db = *page().connection;
  const int hour = page().server->installation().daily.run_hour;
  // Time comes from the database, so hosts whose own clocks differ agree on the hour and the day.
  QueryResult row = db.Select("select getdate(), dl_last from daily_lease where dl_name='daily'");
  // Before the first run there is no lease row. This gives the same two columns with a null last
  // day, which counts as never run.
  if (row.rows.empty()) row = db.Select("select getdate(), null");
  const std::string now = row.rows[0][0].ToText();  // "YYYY-MM-DD HH:MM:SS"
  // Characters 11 and 12 are the hour. With a run hour of 3, 02:59 is too early and 03:00 is not.
  if (std::stoi(now.substr(11, 2)) < hour) return false;
  return row.rows[0][1].IsEmptyOrNull() || DateOnly(row.rows[0][1]) != now.substr(0, 10);
}

// An empty result means that nothing was run: the user's level is too low, the run is not due, or
// another holder has the lease. A run that found no work says so in words, so the caller can tell
// the two apart.
std::string DailyRun::Run(bool only_when_due) {
  if (!CheckUserLevel(6)) return "";
  Connection& db = *page().connection;
  if (only_when_due && !Due()) return "";
  // The lease row is made on first use (a second host making it at the same time loses the key).
  try {
    db.Execute("insert into daily_lease (dl_name) select 'daily' where not exists "
               "(select 1 from daily_lease where dl_name='daily')");
  } catch (const Error&) {
  }
  // The lease: one statement, so two hosts cannot both take it.
  if (db.Execute("update daily_lease set dl_holder=?, dl_until=dateadd(mi, 60, getdate()) "
                 "where dl_name='daily' and (dl_until is null or dl_until<getdate())",
                 {Variant(holder_)}) != 1) {
    return "";
  }
  std::vector<std::string> report;
  try {
    // Renew comes before Lock, so a member whose balance covers the next year gets the chance to
    // be renewed before expired members are locked.
    Remind(report);
    Renew(report);
    Lock(report);
    Delete(report);
    Summarize(report);
  } catch (...) {
    // Gives the lease back but leaves dl_last alone, so the day still counts as due and a later
    // call can try again. The holder in the condition keeps this from clearing a lease that
    // someone else has taken over in the meantime.
    db.Execute("update daily_lease set dl_until=null where dl_name='daily' and dl_holder=?", {Variant(holder_)});
    throw;
  }
  db.Execute("update daily_lease set dl_until=null, dl_last=getdate() where dl_name='daily' and dl_holder=?",
             {Variant(holder_)});
  std::string text;
  for (const std::string& line : report) text += line + "\n";
  return text.empty() ? "nothing to do\n" : text;
}

// The insert is itself the test: there is no separate look beforehand, so of two runs claiming the
// same action only one gets true. Another database error gives false as well, and the caller then
// skips the action.
bool DailyRun::Claim(const char* kind, int32_t member, const std::string& term, int stage, const std::string& name,
                     int32_t agent) {
  try {
    page().connection->Execute(
        "insert into daily_done (dd_kind, dd_member, dd_term, dd_stage, dd_name, dd_agent, dd_time) "
        "values (?, ?, ?, ?, ?, ?, getdate())",
        {Variant(kind), Variant(member), Variant(term), Variant(int32_t{stage}), Variant(name), Variant(agent)});
    return true;
  } catch (const Error&) {
    return false;  // claimed before (the unique index refuses a second row)
  }
}

// Takes a claim back after its mail failed, so that a later run tries again. Kind, member, term
// and stage identify the row; name and agent are only there for the summary.
void DailyRun::Unclaim(const char* kind, int32_t member, const std::string& term, int stage) {
  page().connection->Execute("delete from daily_done where dd_kind=? and dd_member=? and dd_term=? and dd_stage=?",
                             {Variant(kind), Variant(member), Variant(term), Variant(int32_t{stage})});
}

void DailyRun::Remind(std::vector<std::string>& report) {
  const Installation& installation = page().server->installation();
  std::vector<int> stages = EffectiveDailySettings(*page().connection, installation.daily).reminder_days;
  // The order is needed twice: the last element becomes the widest stage, which limits the query,
  // and the loop below relies on meeting the smallest matching stage first.
  std::sort(stages.begin(), stages.end());
  if (stages.empty()) return;
  Connection& db = *page().connection;
  QueryResult due = db.Select(
      "select id, m_name, m_email, m_expire, datediff(d, getdate(), m_expire) as days_left, m_webprice, m_money, "
      "m_AgentName from member where m_level=1 and m_lock=0 and m_email<>'' and m_expire>getdate() and "
      "datediff(d, getdate(), m_expire)<=? order by id",
      {Variant(int32_t{stages.back()})});
  for (const auto& row : due.rows) {
    const int32_t id = static_cast<int32_t>(row[0].ToLong());
    const std::string name = row[1].TextOrEmpty();
    if (IsEditionName(name)) continue;  // an edition's term follows its member's
    const int64_t days = row[4].ToLong();
    // The nearest stage reached; a stage is sent once per term, and never after a nearer one.
    int stage = stages.back();
    // With stages 3, 7 and 30 and 5 days left, 5 is over 3 but within 7, so the stage is 7.
    for (int s : stages) {
      if (days <= s) {
        stage = s;
        break;
      }
    }
    // The end of the term is part of the key, so a renewal, which moves it, makes the stages
    // available again.
    const std::string term = row[3].ToText();
    // For stage 7, a row for 7 or 3 stops the reminder, while one for 30 does not.
    if (db.Scalar("select count(*) from daily_done where dd_kind=? and dd_member=? and dd_term=? and dd_stage<=?",
                  {Variant(kRemind), Variant(id), Variant(term), Variant(int32_t{stage})})
            .ToLong() > 0) {
      continue;
    }
    // Claimed before sending: a crash between the two loses one reminder instead of sending it
    // twice.
    if (!Claim(kRemind, id, term, stage, name, static_cast<int32_t>(row[7].ToLong()))) continue;
    try {
      SendDailyMail(installation, row[2].TextOrEmpty(),
                    LoadMailText(installation, "reminder",
                                 {{"name", name},
                                  {"days", std::to_string(days)},
                                  {"end", DateOnly(row[3])},
                                  {"price", row[5].ToCurrency().ToString()},
                                  {"balance", row[6].ToCurrency().ToString()},
                                  {"domain", installation.domain}}), page().server->mail_tally());
      report.push_back("reminded " + name + " (" + std::to_string(stage) + " days)");
    } catch (const std::exception& e) {
      // A failed mail ends up in the report and the loop goes on with the next member.
      Unclaim(kRemind, id, term, stage);
      report.push_back("reminder to " + name + " failed: " + Describe(e));
    }
  }
}

void DailyRun::Renew(std::vector<std::string>& report) {
  const Installation& installation = page().server->installation();
  Connection& db = *page().connection;
  MemberSites sites(*page().server);
  // Takes terms that end within a day as well as those already over. It does not look at m_lock,
  // so a locked member with automatic renewal is tried too.
  QueryResult due = db.Select(
      "select id, m_name, m_AgentName, m_expire, m_email from member where m_level=1 and m_autorenew=1 and "
      "m_expire<dateadd(d, 1, getdate()) order by id");
  for (const auto& row : due.rows) {
    const int32_t id = static_cast<int32_t>(row[0].ToLong());
    const std::string name = row[1].TextOrEmpty();
    if (IsEditionName(name)) continue;
    const int32_t agent = static_cast<int32_t>(row[2].ToLong());
    const std::string term = row[3].ToText();
    try {
      AuditEntry audit = PageAudit(page(), kAuditRenew, id);
      // The row is inserted in a callback, on the connection that RenewMember supplies, and not
      // through Claim. Claim would turn a refused row into false, whereas here the error is thrown
      // into RenewMember.
      RenewalResult result = RenewMember(db, sites, id, audit, [&](Connection& c) {
        c.Execute("insert into daily_done (dd_kind, dd_member, dd_term, dd_stage, dd_name, dd_agent, dd_time) "
                  "values (?, ?, ?, 0, ?, ?, getdate())",
                  {Variant(kRenew), Variant(id), Variant(term), Variant(name), Variant(agent)});
      });
      if (result.outcome == RenewalOutcome::kRenewed) {
        report.push_back("renewed " + name + " to " + DateOnly(Variant(result.new_end)));
      } else if (result.outcome == RenewalOutcome::kBalance && !row[4].TextOrEmpty().empty() &&
                 Claim(kShort, id, term, 0, name, agent)) {
        try {
          // Read here because the query above does not fetch the balance.
          const Money balance = db.Scalar("select m_money from member where id=?", {Variant(id)}).ToCurrency();
          SendDailyMail(installation, row[4].TextOrEmpty(),
                        LoadMailText(installation, "renewal_short",
                                     {{"name", name},
                                      {"end", DateOnly(row[3])},
                                      {"price", result.cost.ToString()},
                                      {"balance", balance.ToString()},
                                      {"domain", installation.domain}}), page().server->mail_tally());
          report.push_back("balance too low to renew " + name);
        } catch (const std::exception& e) {
          // This inner handler deals with the mail alone; an error of the renewal itself goes to
          // the outer one, where there is no claim to take back.
          Unclaim(kShort, id, term, 0);
          report.push_back("mail to " + name + " failed: " + Describe(e));
        }
      }
    } catch (const std::exception& e) {
      report.push_back("renewal of " + name + " failed: " + Describe(e));
    }
  }
}

void DailyRun::Lock(std::vector<std::string>& report) {
  Connection& db = *page().connection;
  MemberSites sites(*page().server);
  const int grace_days = EffectiveDailySettings(db, page().server->installation().daily).grace_days;
  for (const LockedMember& member :
       LockExpiredMembers(db, sites, grace_days, PageAudit(page(), kAuditLock, 0), kTermEndedLockReason)) {
    const std::string term = db.Scalar("select m_expire from member where id=?", {Variant(member.id)}).TextOrEmpty();
    // The result is not looked at, unlike in Remind: the lock has already happened, and the row is
    // there for Summarize to list.
    Claim(kLock, member.id, term, 0, member.name, member.agent);
    // The editions locked with it are named in the summary too, each under its member's row key
    // with a stage of its own.
    for (size_t i = 0; i < member.editions.size(); ++i) {
      // The member has stage 0, so two editions get 1 and 2. With the same stage the unique index
      // would refuse them.
      Claim(kLock, member.id, term, static_cast<int>(i) + 1, member.editions[i], member.agent);
    }
    report.push_back("locked " + member.name);
  }
}

void DailyRun::Delete(std::vector<std::string>& report) {
  const Installation& installation = page().server->installation();
  Connection& db = *page().connection;
  const DailySettings days = EffectiveDailySettings(db, installation.daily);
  FinishFolderRemovals(db, *page().server);
  // The days count from the lock date, or from the end of the term where no lock date is stored.
  // The comparison is strict: with 30 days of retention a member stays on day 30 and is due on day
  // 31.
  QueryResult due = db.Select(
      "select id, m_name, m_AgentName, m_expire from member where m_level=1 and m_lock=1 and "
      "m_expire<getdate() and "
      "datediff(d, coalesce(m_lockdate, m_expire), getdate())>? order by id",
      {Variant(int32_t{days.retention_days})});
  for (const auto& row : due.rows) {
    const int32_t id = static_cast<int32_t>(row[0].ToLong());
    const std::string name = row[1].TextOrEmpty();
    const std::string term = row[3].ToText();
    // An edition goes with its member; alone only when the member is gone.
    if (IsEditionName(name)) {
      // Cuts at the last underscore, so "anna_b_x" belongs to "anna_b".
      const std::string base = name.substr(0, name.rfind('_'));
      if (db.Scalar("select count(*) from member where m_name=?", {Variant(base)}).ToLong() > 0) continue;
    }
    try {
      std::optional<DeletedMember> gone = ArchiveAndDeleteMember(
          db, *page().server, installation.data_dir, id, PageAudit(page(), kAuditDelete, id),
          [&](Connection& c, const DeletedMember& deleted) {
            // As in Renew, the rows are written in a callback on the connection handed over, so a
            // failing insert is thrown into ArchiveAndDeleteMember. Editions again take the stages
            // from 1 upward, under their member's id and term.
            c.Execute("insert into daily_done (dd_kind, dd_member, dd_term, dd_stage, dd_name, dd_agent, dd_time) "
                      "values (?, ?, ?, 0, ?, ?, getdate())",
                      {Variant(kDelete), Variant(id), Variant(term), Variant(deleted.name), Variant(deleted.agent)});
            for (size_t i = 0; i < deleted.editions.size(); ++i) {
              c.Execute(
                  "insert into daily_done (dd_kind, dd_member, dd_term, dd_stage, dd_name, dd_agent, dd_time) "
                  "values (?, ?, ?, ?, ?, ?, getdate())",
                  {Variant(kDelete), Variant(id), Variant(term), Variant(static_cast<int32_t>(i) + 1),
                   Variant(deleted.editions[i]), Variant(deleted.agent)});
            }
          });
      if (gone) report.push_back("deleted " + name + " (archive " + gone->archive.filename().string() + ")");
    } catch (const std::exception& e) {
      report.push_back("deletion of " + name + " failed: " + Describe(e));
    }
  }
  RemoveOldArchives(db, days.archive_days);
}

void DailyRun::Summarize(std::vector<std::string>& report) {
  const Installation& installation = page().server->installation();
  Connection& db = *page().connection;
  const std::string today = DateOnly(db.Scalar("select getdate()"));
  // Picks rows by the day they were written, not by this run, so a second run on the same day also
  // lists what the first one did. The summary's own rows are left out.
  QueryResult done = db.Select(
      "select dd_kind, dd_name, dd_agent, dd_stage from daily_done where dd_kind<>? and datediff(d, dd_time, getdate())=0 "
      "order by dd_kind, dd_name",
      {Variant(kSummary)});
  // Agent 0 stands for all members; another number keeps only the rows of that agent. Names of one
  // kind are joined on one line: renewals of anna and ben give "已续期：anna、ben".
  auto list_for = [&](int32_t agent) {
    std::map<std::string, std::string> lines;
    const std::map<std::string, std::string> titles = {
        {kRemind, "已提醒"}, {kRenew, "已续期"}, {kShort, "余额不足未能续期"}, {kLock, "已封闭"}, {kDelete, "已删除（已存档）"}};
    for (const auto& row : done.rows) {
      if (agent != 0 && row[2].ToLong() != agent) continue;
      std::string& line = lines[row[0].TextOrEmpty()];
      line += (line.empty() ? "" : "、") + row[1].TextOrEmpty();
    }
    std::string text;
    // This array fixes the order of the lines, which the map would sort by key, and gives a kind
    // without entries its line with "无".
    for (const char* kind : {kRemind, kRenew, kShort, kLock, kDelete}) {
      auto found = lines.find(kind);
      text += titles.at(kind) + "：" + (found == lines.end() ? "无" : found->second) + "\n";
    }
    return text;
  };
  // The administrators also read how the last nightly backup went (server/host/scheduled_backup.h):
  // "备份：成功，<time>，<archive>" or "备份：失败，<time>，<error>"; no line before the first one.
  std::string backup_line;
  QueryResult backup = db.Select("select dl_last, dl_ok, dl_outcome from daily_lease where dl_name='backup'");
  if (!backup.rows.empty() && !backup.rows[0][0].IsEmptyOrNull()) {
    backup_line = std::string("备份：") + (backup.rows[0][1].ToLong() != 0 ? "成功" : "失败") + "，" +
                  backup.rows[0][0].ToText() + "，" + backup.rows[0][2].TextOrEmpty() + "\n";
  }
  QueryResult recipients = db.Select(
      "select id, m_name, m_email, m_level from member where m_email<>'' and m_level>=2 order by id");
  for (const auto& row : recipients.rows) {
    const int32_t id = static_cast<int32_t>(row[0].ToLong());
    const bool administrator = row[3].ToLong() >= 6;
    // Administrators get a summary even on a day without any entries; other recipients need at
    // least one row that carries their id as its agent.
    if (!administrator) {
      bool any = false;
      for (const auto& d : done.rows) any = any || d[2].ToLong() == id;
      if (!any) continue;  // an agent hears only of its own members
    }
    const std::string name = row[1].TextOrEmpty();
    // Today's date takes the place of the term, so each recipient gets at most one summary a day.
    if (!Claim(kSummary, id, today, 0, name, 0)) continue;
    try {
      SendDailyMail(installation, row[2].TextOrEmpty(),
                    LoadMailText(installation, "summary",
                                 {{"name", name}, {"date", today}, {"list", administrator ? list_for(0) + backup_line : list_for(id)}}), page().server->mail_tally());
      report.push_back("summary sent to " + name);
    } catch (const std::exception& e) {
      Unclaim(kSummary, id, today, 0);
      report.push_back("summary to " + name + " failed: " + Describe(e));
    }
  }
}

std::string DailyRun::RestoreMember(const std::string& name) {
  if (!CheckUserLevel(6)) return "";
  // The audit entry starts with member id 0, because only a name is known at this point.
  return RestoreArchivedMember(*page().connection, *page().server, name, PageAudit(page(), kAuditRestore, 0));
}

std::string DailyRun::BackupMember(const std::string& name, const std::string& file) {
  if (!CheckUserLevel(6)) return "";
  if (file.empty()) return "no archive file given";
  Connection& db = *page().connection;
  // A text that is not empty describes what went wrong and goes straight to the caller, so the
  // audit entry below is written only for a backup that succeeded.
  const std::string problem = BackUpMember(db, *page().server, name, file);
  if (!problem.empty()) return problem;
  // Who took the member's backup, and where it went.
  const Variant id = db.Scalar("select id from member where m_name=?", {Variant(name)});
  // The id is looked up by name afterwards; if no row has that name, the entry is recorded under
  // 0.
  AuditEntry audit = PageAudit(page(), kAuditBackup, id.IsEmptyOrNull() ? 0 : static_cast<int32_t>(id.ToLong()));
  audit.after = file;
  RecordAudit(db, audit);
  return "";
}

std::string DailyRun::RestoreMemberFrom(const std::string& name, const std::string& file) {
  if (!CheckUserLevel(6)) return "";
  return RestoreMemberFromFile(*page().connection, *page().server, name, file,
                               PageAudit(page(), kAuditRestore, 0));
}

// Chooses the file name from the member's name and the database clock, then goes through
// BackupMember, which also writes the audit entry.
std::string DailyRun::BackupMemberNow(const std::string& name) {
  if (!CheckUserLevel(6)) return "";
  const std::optional<DateTime> now = DateTime::Parse(page().connection->Scalar("select getdate()").ToText());
  if (!now) throw Error(err::kTypeMismatch, "the database clock cannot be read");
  const std::filesystem::path folder = BackupFolder(page().server->installation());
  // Does nothing if the folder exists. The chmod that follows runs either way, so an older folder
  // is narrowed to its owner as well.
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  return BackupMember(name, (folder / MemberBackupName(name, static_cast<std::time_t>(now->seconds()))).string());
}

// Gives one line per file with tabs between name, size, time in UTC and member. Files in the
// folder whose names do not belong to a member's backup are left out.
std::string DailyRun::MemberBackups() {
  if (!CheckUserLevel(6)) return "";
  std::string lines;
  for (const BackupFile& file : ListBackupFolder(BackupFolder(page().server->installation()))) {
    const std::optional<std::string> member = MemberOfBackupName(file.name);
    if (!member) continue;
    std::tm utc{};
    gmtime_r(&file.time, &utc);
    char time[32];
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &utc);
    lines += file.name + "\t" + std::to_string(file.size) + "\t" + time + "\t" + *member + "\n";
  }
  return lines;
}

// The requested name is only compared with the names in the folder's listing; the path is built
// from the listed one. Files that are not a member's backup are refused even when the name
// matches, with the same message as a missing file.
std::string DailyRun::SendMemberBackup(const std::string& file) {
  if (!CheckUserLevel(6)) return "";
  const std::filesystem::path folder = BackupFolder(page().server->installation());
  for (const BackupFile& listed : ListBackupFolder(folder)) {
    if (listed.name != file || !MemberOfBackupName(listed.name)) continue;
    Response& response = *page().response;
    response.SetContentType("application/gzip");
    response.AddHeader("Content-Disposition", "attachment; filename=\"" + listed.name + "\"");
    // Keeps browsers and proxies from storing a copy of the member's data.
    response.SetCacheControl("no-store");
    response.SendFile((folder / listed.name).string(), false);
    // Empty because the file itself is the response; only a failure has a text to show.
    return "";
  }
  return kNoArchiveMessage;
}

}  // namespace velmora
