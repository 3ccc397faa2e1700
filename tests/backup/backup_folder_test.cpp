// The backup folder: members' backup names read back (and other names refused), and the listing of
// a real folder: finished archives only, each with its kind, newest first.
#include "backup/backup_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// timegm reads the fields as UTC, so the result does not depend on the time zone of the machine.
// tm counts years from 1900 and months from 0: January 2027 goes in as 127 and 0.
std::time_t At(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return timegm(&utc);
}

TEST(BackupFolderTest, MemberBackupNamesReadBackTheirMember) {
  EXPECT_EQ(MemberBackupName("anna", At(2027, 1, 4, 6, 5, 9)), "member-anna-20270104-060509.tar.gz");
  // Capitals and an underscore in the name must come through the round trip unchanged.
  EXPECT_EQ(MemberOfBackupName(MemberBackupName("anna_Eng", At(2027, 1, 4, 6, 5, 9))), "anna_Eng");
  // A member whose name looks like a stamp itself keeps it: the stamp is read from the end.
  EXPECT_EQ(MemberOfBackupName("member-x-20270101-000000-20270104-060509.tar.gz"), "x-20270101-000000");
  // Each name breaks the form in one place: another prefix, an empty member, 31 February, a wrong
  // ending, no stamp, no prefix, a slash in the member's name.
  for (const char* other : {"velmora-20270104-020000.tar.gz", "member--20270104-060509.tar.gz",
                            "member-anna-20270231-060509.tar.gz", "member-anna-20270104-060509.tar",
                            "member-anna.tar.gz", "anna-20270104-060509.tar.gz", "member-a/b-20270104-060509.tar.gz"}) {
    EXPECT_FALSE(MemberOfBackupName(other).has_value()) << other;
  }
}

TEST(BackupFolderTest, TheListingHoldsFinishedArchivesWithTheirKindNewestFirst) {
  // mkdtemp writes the real name over the six X's, so this has to be a writable array; afterwards
  // it holds the path of the new folder.
  char pattern[] = "/tmp/velmora-backup-folder-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  // The stream is a temporary and closes at the end of its statement. Only then is the time set,
  // as a later flush would put the modification time back to now.
  auto write = [&](const std::string& name, const std::string& bytes, std::time_t time) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    const utimbuf times{time, time};
    ::utime((folder / name).c_str(), &times);
  };
  write("velmora-20270103-020000.tar.gz", "night", At(2027, 1, 3, 2, 0, 1));
  // Modified one second after the stamp in its name (06:05:10 against 06:05:09), so the time check
  // below shows that the listing takes the file's time, not the name's.
  write("member-anna-20270104-060509.tar.gz", "anna's", At(2027, 1, 4, 6, 5, 10));
  write("old-copy.tar.gz", "by hand", At(2026, 12, 1, 0, 0, 0));
  write(".velmora-20270104-020000.tar.gz.1a2b3c.partial", "being written", At(2027, 1, 4, 2, 0, 0));
  // Newer than every finished archive here, so it would come first if the listing let it through.
  write("member-bob-20270104-060600.tar.gz.tmp-a1b2c3", "being written", At(2027, 1, 4, 6, 6, 0));
  write("notes.txt", "not an archive", At(2027, 1, 4, 0, 0, 0));
  // A folder does not count as an archive, even with the right ending.
  fs::create_directory(folder / "sub.tar.gz");

  const std::vector<BackupFile> files = ListBackupFolder(folder);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "member-anna-20270104-060509.tar.gz");
  EXPECT_EQ(files[0].kind, "member");
  EXPECT_EQ(files[0].size, 6u);
  EXPECT_EQ(files[0].time, At(2027, 1, 4, 6, 5, 10));
  EXPECT_EQ(files[1].name, "velmora-20270103-020000.tar.gz");
  EXPECT_EQ(files[1].kind, "installation");
  EXPECT_EQ(files[2].name, "old-copy.tar.gz");
  EXPECT_EQ(files[2].kind, "other");

  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ListBackupFolder(folder / "missing").empty());
  fs::remove_all(folder);
}

// One installation gets its settings one by one, from the weakest to the strongest, so each step
// also shows that the new setting wins over those already there.
TEST(BackupFolderTest, TheFolderIsBackupDirElseBesideTheConfigurationElseBesideTheData) {
  Installation installation;
  installation.data_dir = "/srv/velmora/data";
  EXPECT_EQ(BackupFolder(installation), fs::path("/srv/velmora/backups"));
  installation.config_file = "/etc/velmora/velmora.conf";
  EXPECT_EQ(BackupFolder(installation), fs::path("/etc/velmora/backups"));
  installation.backup.dir = "/var/backups/velmora";
  EXPECT_EQ(BackupFolder(installation), fs::path("/var/backups/velmora"));
}

}  // namespace
}  // namespace velmora
