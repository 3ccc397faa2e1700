// RunBackupUnderLease: the nightly archive of the installation (backup_folder.h: written under a
// temporary name and renamed, then the rotation) under the "backup" row of daily_lease, taken by one
// statement so that of several hosts and processes on one database only one writes at a time, its
// outcome recorded in the row (dl_ok, dl_outcome: the archive's name or the error) for the daily
// summary. The server's nightly timer asks only when due (only_when_due: from backup_hour of the
// database clock, no successful backup yet that day); --run-backup and the HTTP API ask for one now.
//
//   ScheduledBackup done = RunBackupUnderLease(db, installation, "web1:4711", true);
//   if (done.ran && !done.succeeded) log.Error(done.text);
//
// A failed backup keeps the lease for an hour, so that it is tried again an hour later, not every
// minute; a long one holds it for up to three hours. A backup asked for now keeps at least the
// archive it wrote, also with backup_keep_daily = 0.
// Failure: a failing backup or rotation is the result (succeeded false), not an exception; statement
// errors throw velmora::Error. REQUIRES: no transaction open on the connection.
// Thread-safety: calls may run at once (the lease lets one of them through).
#pragma once

#include <string>

#include "platform/database/connection.h"
#include "platform/installation.h"

namespace velmora {

struct ScheduledBackup {
  bool ran = false;        // due (or asked for now), and the caller held the lease
  bool succeeded = false;
  std::string text;        // what happened: the archive and the removed ones, or the error
};

ScheduledBackup RunBackupUnderLease(Connection& connection, const Installation& installation,
                                    const std::string& holder, bool only_when_due);

}  // namespace velmora
