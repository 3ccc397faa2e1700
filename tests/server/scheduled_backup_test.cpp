// The nightly backup as the server runs it: two hosts on one database with a short interval write
// one archive between them (0600, no temporary file left, the outcome in the lease row and in the
// writer's metrics), the rotation removes the old scheduled archives and nothing else, and a
// failing backup is recorded and not tried again at once.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "backup/backup_rotation.h"
#include "server/host/backup_timer.h"
#include "server/host/scheduled_backup.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class ScheduledBackupTest : public DemoServer {
 protected:
  Installation Settings() {
    Installation installation = Installation::Load(root() / "velmora.conf");
    installation.backup.hour = 0;  // due at any hour of the day
    installation.backup.dir = root() / "nightly";
    return installation;
  }
  std::set<std::string> Files(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  std::time_t DatabaseNow() {
    std::string text = OpenDb()->Scalar("select getdate()").ToText();
    std::tm utc{};
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour, &utc.tm_min,
                &utc.tm_sec);
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return timegm(&utc);
  }
};

TEST_F(ScheduledBackupTest, OfTwoHostsOneWritesTheNightsArchiveAndBothFindItDone) {
  Installation installation = Settings();
  RequestLog log(root() / "timers.log");
  Metrics first_metrics, second_metrics;
  {
    BackupTimer first(installation, log, &first_metrics, std::chrono::milliseconds(50));
    BackupTimer second(installation, log, &second_metrics, std::chrono::milliseconds(50));
    for (int i = 0; i < 600; ++i) {
      QueryResult row = OpenDb()->Select("select dl_ok from daily_lease where dl_name='backup'");
      if (!row.rows.empty() && row.rows[0][0].ToLong() == 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // both look a few times more
  }
  const std::set<std::string> files = Files(installation.backup.dir);
  ASSERT_EQ(files.size(), 1u) << ReadAll(root() / "timers.log");
  const std::string name = *files.begin();
  EXPECT_TRUE(ScheduledArchiveTime(name).has_value()) << name;
  struct stat st {};
  ASSERT_EQ(stat((installation.backup.dir / name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GT(st.st_size, 1000);
  QueryResult row = OpenDb()->Select("select dl_ok, dl_outcome, dl_until from daily_lease where dl_name='backup'");
  EXPECT_EQ(row.rows[0][1].TextOrEmpty(), name);
  EXPECT_TRUE(row.rows[0][2].IsEmptyOrNull());
  // Only the host that wrote it reports a backup.
  const std::string sample = "velmora_job_last_run_success{job=\"backup\"} 1";
  EXPECT_NE((first_metrics.Text() + second_metrics.Text()).find(sample), std::string::npos);
  EXPECT_TRUE((first_metrics.Text().find("job=\"backup\"") == std::string::npos) !=
              (second_metrics.Text().find("job=\"backup\"") == std::string::npos));
  // Done for today: another look writes nothing.
  EXPECT_FALSE(RunScheduledBackupIfDue(installation, "web3:1").ran);
}

TEST_F(ScheduledBackupTest, TheRotationRemovesOldScheduledArchivesAndLeavesOtherFiles) {
  Installation installation = Settings();
  installation.backup.keep_daily = 3;
  installation.backup.keep_weekly = 0;
  fs::create_directories(installation.backup.dir);
  const std::time_t now = DatabaseNow();
  std::vector<std::string> older;
  for (int day = 1; day <= 5; ++day) {
    older.push_back(ScheduledArchiveName(now - day * 86400));
    std::ofstream(installation.backup.dir / older.back()) << "an older archive";
  }
  std::ofstream(installation.backup.dir / "notes.txt") << "the operator's";
  ScheduledBackup done = RunScheduledBackupIfDue(installation, "web1:1");
  ASSERT_TRUE(done.ran);
  ASSERT_TRUE(done.succeeded) << done.text;
  std::set<std::string> files = Files(installation.backup.dir);
  EXPECT_EQ(files.size(), 4u);
  EXPECT_TRUE(files.count("notes.txt"));
  EXPECT_TRUE(files.count(older[0]));
  EXPECT_TRUE(files.count(older[1]));
  EXPECT_FALSE(files.count(older[2]));
}

TEST_F(ScheduledBackupTest, AFailingBackupIsRecordedAndTriedAgainOnlyLater) {
  Installation installation = Settings();
  installation.backup.dir = www() / "backups";  // refused: the web root is served to visitors
  ScheduledBackup done = RunScheduledBackupIfDue(installation, "web1:1");
  ASSERT_TRUE(done.ran);
  EXPECT_FALSE(done.succeeded);
  EXPECT_NE(done.text.find("inside the web root"), std::string::npos) << done.text;
  QueryResult row = OpenDb()->Select("select dl_ok, dl_outcome from daily_lease where dl_name='backup'");
  EXPECT_EQ(row.rows[0][0].ToLong(), 0);
  EXPECT_NE(row.rows[0][1].TextOrEmpty().find("inside the web root"), std::string::npos);
  EXPECT_TRUE(Files(installation.backup.dir).empty());
  // The failure holds the lease for an hour, for this host and the others.
  EXPECT_FALSE(RunScheduledBackupIfDue(installation, "web1:1").ran);
  EXPECT_FALSE(RunScheduledBackupIfDue(Settings(), "web2:1").ran);
  // Off: nothing runs at all.
  installation.backup.keep_daily = 0;
  OpenDb()->Execute("update daily_lease set dl_until=null where dl_name='backup'");
  EXPECT_FALSE(RunScheduledBackupIfDue(installation, "web1:1").ran);
}

}  // namespace
}  // namespace velmora::testing
