#include "server/host/scheduled_backup.h"

#include <memory>

#include "platform/database/connection.h"
#include "server/installation/site_connection.h"

namespace velmora {
namespace {

std::unique_ptr<Connection> Open(const Installation& installation) {
  auto db = std::make_unique<Connection>(
      DatabaseConfig(installation.data_dir, installation.db_user, installation.db_password));
  db->Open(SiteConnection(installation.web_root).ConnectionString());
  return db;
}

}  // namespace

ScheduledBackup RunScheduledBackupIfDue(const Installation& installation, const std::string& holder) {
  if (installation.backup.keep_daily <= 0) return {};
  std::unique_ptr<Connection> db = Open(installation);
  return RunBackupUnderLease(*db, installation, holder, true);
}

ScheduledBackup RunScheduledBackupNow(const Installation& installation, const std::string& holder) {
  std::unique_ptr<Connection> db = Open(installation);
  return RunBackupUnderLease(*db, installation, holder, false);
}

}  // namespace velmora
