#include "backup/backup_lease.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "backup/backup_folder.h"
#include "backup/backup_rotation.h"
#include "platform/error.h"
#include "platform/installation.h"
#include "platform/utf8_prefix.h"

namespace velmora {
namespace {

// "YYYY-MM-DD HH:MM:SS" of the database clock, read as UTC.
std::time_t ClockTime(const std::string& text) {
  std::tm utc{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                  &utc.tm_min, &utc.tm_sec) < 3) {
    throw Error(err::kTypeMismatch, "the database clock says '" + text + "'");
  }
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  return timegm(&utc);
}

}  // namespace

ScheduledBackup RunBackupUnderLease(Connection& connection, const Installation& installation,
                                    const std::string& holder, bool only_when_due) {
  const std::string now_text = connection.Scalar("select getdate()").ToText();
  const std::time_t now = ClockTime(now_text);
  std::tm clock{};
  gmtime_r(&now, &clock);
  if (only_when_due && clock.tm_hour < installation.backup.hour) return {};
  // The lease row is made on first use (a second host making it at the same time loses the key).
  try {
    connection.Execute("insert into daily_lease (dl_name) select 'backup' where not exists "
                "(select 1 from daily_lease where dl_name='backup')");
  } catch (const Error&) {
  }
  // Due and free in one statement, so two hosts cannot both take it. A long backup holds it for
  // up to three hours; a host that died while writing gives it up then.
  // A backup asked for now only waits for none to be in progress.
  if (connection.Execute(std::string("update daily_lease set dl_holder=?, dl_until=dateadd(mi, 180, getdate()) "
                              "where dl_name='backup' and (dl_until is null or dl_until<getdate())") +
                      (only_when_due ? " and (dl_last is null or dl_ok=0 or datediff(d, dl_last, getdate())<>0)" : ""),
                  {Variant(holder)}) != 1) {
    return {};
  }
  ScheduledBackup done;
  done.ran = true;
  try {
    Installation kept = installation;
    // Run by hand or by a timer with the server's own nightly backup off: the new archive stays.
    kept.backup.keep_daily = std::max(kept.backup.keep_daily, 1);
    done.text = WriteScheduledArchive(kept, now);
    done.succeeded = true;
  } catch (const Error& e) {
    done.text = "backup failed: " + e.description();
  } catch (const std::exception& e) {
    done.text = std::string("backup failed: ") + e.what();
  }
  const std::string outcome = done.succeeded ? ScheduledArchiveName(now) : done.text;
  connection.Execute(done.succeeded
                  ? "update daily_lease set dl_until=null, dl_last=getdate(), dl_ok=1, dl_outcome=? "
                    "where dl_name='backup' and dl_holder=?"
                  : "update daily_lease set dl_until=dateadd(mi, 60, getdate()), dl_last=getdate(), dl_ok=0, "
                    "dl_outcome=? where dl_name='backup' and dl_holder=?",
              {Variant(Utf8Prefix(outcome, 1000)), Variant(holder)});
  return done;
}

}  // namespace velmora
