// RunScheduledBackupIfDue: one look at the nightly archive of the installation, on a connection of its
// own (backup/backup_lease.h does the work under the lease). When the night's
// backup is due (backup_hour by the database clock, no successful backup yet that day) and this host
// takes the lease (the "backup" row of daily_lease, taken by one statement, so that of several hosts
// on one database only one writes it), it writes "<backup folder>/velmora-YYYYMMDD-HHMMSS.tar.gz"
// (stamped with the database clock; installation_backup.h: written under a temporary name beside it
// and renamed when complete, readable by its owner only), removes the archives the rotation lets go
// (backup_rotation.h) and records the outcome in the lease row (dl_ok, dl_outcome: the archive's
// name or the error), which the daily summary mail reports.
//
//   ScheduledBackup done = RunScheduledBackupIfDue(installation, "web1:4711");
//   if (done.ran && !done.succeeded) log.Error(done.text);
//
// A failed backup keeps the lease for an hour, so that it is tried again an hour later, not every
// minute. Nothing runs when backup_keep_daily is 0. Files in the folder whose names are not those
// of scheduled archives are left alone.
// Failure: a failing backup or rotation is the result (succeeded false), not an exception; a database
// that cannot be reached throws velmora::Error.
// Thread-safety: calls may run at once (the lease lets one of them through).
#pragma once

#include <filesystem>
#include <string>

#include "backup/backup_folder.h"
#include "backup/backup_lease.h"
#include "platform/installation.h"

namespace velmora {


ScheduledBackup RunScheduledBackupIfDue(const Installation& installation, const std::string& holder);

// The nightly backup at once, whatever the hour and whether that day's archive was written (for
// cron, a systemd timer or an operator): the same lease, archive, rotation and recorded outcome;
// ran is false when another backup holds the lease. It also runs with backup_keep_daily = 0 (the
// server's own nightly backup off), keeping the archive it wrote.
ScheduledBackup RunScheduledBackupNow(const Installation& installation, const std::string& holder);


}  // namespace velmora
