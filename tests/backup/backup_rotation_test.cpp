// The scheduled backups' rotation over a simulated fortnight: one archive a night, the rotation run
// after each, and what is left compared with what the settings promise (the newest daily ones and
// the newest of each of the last ISO weeks).
#include "backup/backup_rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

std::time_t At(int year, int month, int day, int hour = 2) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  return timegm(&utc);
}

// The days of the month (December 2026 given as 1200 + day) whose archives are there.
std::vector<int> Days(const std::vector<ArchiveFile>& archives) {
  std::vector<int> days;
  for (const ArchiveFile& a : archives) {
    std::tm utc{};
    gmtime_r(&a.time, &utc);
    days.push_back(utc.tm_mon == 11 ? 1200 + utc.tm_mday : utc.tm_mday);
  }
  return days;
}

// Thursday 2026-12-31 to Wednesday 2027-01-13: ISO weeks 2026-W53 (to Sunday 3 January), 2027-W01
// (4 to 10 January) and 2027-W02.
TEST(BackupRotation, AFortnightOfNightlyArchivesKeepsTheNewestDailyAndEachWeeksNewest) {
  struct Night {
    int day;  // of January 2027 (0: 31 December 2026)
    std::vector<int> left;
  };
  const std::vector<Night> nights = {
      {0, {1231}},
      {1, {1231, 1}},
      {2, {1231, 1, 2}},
      {3, {1231, 1, 2, 3}},
      {4, {1231, 1, 2, 3, 4}},
      {5, {1231, 1, 2, 3, 4, 5}},
      {6, {1231, 1, 2, 3, 4, 5, 6}},
      // Eight archives: 31 December falls out of the daily seven and is not its week's newest.
      {7, {1, 2, 3, 4, 5, 6, 7}},
      {8, {2, 3, 4, 5, 6, 7, 8}},
      // Sunday 3 January stays as the newest of week 53 when the daily seven move past it.
      {10, {3, 4, 5, 6, 7, 8, 9, 10}},
      {11, {3, 5, 6, 7, 8, 9, 10, 11}},
      {12, {3, 6, 7, 8, 9, 10, 11, 12}},
      {13, {3, 7, 8, 9, 10, 11, 12, 13}},
  };
  std::vector<ArchiveFile> there;
  size_t next = 0;
  for (int day = 0; day <= 13; ++day) {
    const std::time_t now = day == 0 ? At(2026, 12, 31) : At(2027, 1, day);
    there.push_back({ScheduledArchiveName(now), now});
    std::vector<std::string> gone = ArchivesToRemove(there, now, {7, 4});
    std::erase_if(there, [&](const ArchiveFile& a) {
      return std::find(gone.begin(), gone.end(), a.name) != gone.end();
    });
    if (next < nights.size() && nights[next].day == day) {
      EXPECT_EQ(Days(there), nights[next].left) << "night of day " << day;
      ++next;
    }
  }
  EXPECT_EQ(next, nights.size());
}

TEST(BackupRotation, SettingsAndOddListsAsATable) {
  const std::time_t now = At(2027, 1, 13, 3);  // a Wednesday
  const std::vector<ArchiveFile> archives = {
      {"a", At(2027, 1, 13)}, {"b", At(2027, 1, 12)}, {"c", At(2027, 1, 12, 1)},
      {"d", At(2027, 1, 3)},  {"e", At(2026, 12, 27)}, {"f", At(2026, 12, 13)},
  };
  struct Case {
    RotationSettings keep;
    std::vector<std::string> removed;
  } cases[] = {
      {{7, 4}, {}},
      {{2, 0}, {"c", "d", "e", "f"}},
      {{0, 1}, {"b", "c", "d", "e", "f"}},                 // this week's newest only
      {{1, 2}, {"b", "c", "d", "e", "f"}},            // W02's a; W01 had none
      {{1, 3}, {"b", "c", "e", "f"}},                 // and W53's newest, d
      {{1, 4}, {"b", "c", "f"}},                      // and W52's e; 13 December is W50
      {{0, 0}, {"a", "b", "c", "d", "e", "f"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchivesToRemove(archives, now, c.keep), c.removed)
        << "daily " << c.keep.keep_daily << ", weekly " << c.keep.keep_weekly;
  }
}

TEST(BackupRotation, ArchiveNamesCarryTheirTimeAndOtherNamesNone) {
  const std::time_t t = At(2027, 1, 4, 2);
  EXPECT_EQ(ScheduledArchiveName(t), "velmora-20270104-020000.tar.gz");
  EXPECT_EQ(ScheduledArchiveTime("velmora-20270104-020000.tar.gz"), t);
  for (const char* other : {"velmora-20270231-020000.tar.gz", "velmora-20270104-020000.tar.gz.partial",
                            ".velmora-20270104-020000.tar.gz.1a2b3c.partial", "notes.txt", "velmora-2027014-020000.tar.gzz"}) {
    EXPECT_EQ(ScheduledArchiveTime(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace velmora
