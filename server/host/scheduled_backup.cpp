/*
 * Opens a database connection for the one call and runs the backup on it under the lease; the two
 * entry points differ in whether the backup must be due.
 */
#include "server/host/scheduled_backup.h"

#include <memory>

#include "platform/database/connection.h"
#include "server/installation/site_connection.h"

namespace velmora {
ScheduledBackup RunScheduledBackupIfDue(const Installation& installation, const std::string& holder) {
  // Returns before the database is opened, so a switched-off nightly backup costs no connection.
  if (installation.backup.keep_daily <= 0) return {};
  std::unique_ptr<Connection> db = OpenSiteDatabase(installation);
  return RunBackupUnderLease(*db, installation, holder, true);
}

ScheduledBackup RunScheduledBackupNow(const Installation& installation, const std::string& holder) {
  std::unique_ptr<Connection> db = OpenSiteDatabase(installation);
  return RunBackupUnderLease(*db, installation, holder, false);
}

}  // namespace velmora
