#include "backup/backup_rotation.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace velmora {
namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

// The day number (days since 1970-01-01, a Thursday) of the Monday that begins t's ISO week.
std::time_t WeekStart(std::time_t t) {
  std::time_t day = t >= 0 ? t / kDay : (t - kDay + 1) / kDay;
  std::time_t weekday = ((day + 3) % 7 + 7) % 7;  // Monday 0 .. Sunday 6
  return day - weekday;
}

}  // namespace

std::vector<std::string> ArchivesToRemove(const std::vector<ArchiveFile>& archives, std::time_t now,
                                          const RotationSettings& keep) {
  std::vector<size_t> newest_first(archives.size());
  for (size_t i = 0; i < archives.size(); ++i) newest_first[i] = i;
  std::stable_sort(newest_first.begin(), newest_first.end(), [&](size_t a, size_t b) {
    if (archives[a].time != archives[b].time) return archives[a].time > archives[b].time;
    return archives[a].name > archives[b].name;
  });
  std::set<size_t> kept;
  for (size_t i = 0; i < newest_first.size() && static_cast<int>(i) < keep.keep_daily; ++i) kept.insert(newest_first[i]);
  const std::time_t this_week = WeekStart(now);
  std::set<std::time_t> weeks_seen;
  for (size_t index : newest_first) {
    const std::time_t week = WeekStart(archives[index].time);
    const std::time_t weeks_back = (this_week - week) / 7;
    if (weeks_back < 0 || weeks_back >= keep.keep_weekly) continue;
    if (weeks_seen.insert(week).second) kept.insert(index);  // the first seen is the week's newest
  }
  std::vector<std::string> remove;
  for (size_t i = 0; i < archives.size(); ++i) {
    if (!kept.count(i)) remove.push_back(archives[i].name);
  }
  return remove;
}

std::string ScheduledArchiveName(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char name[64];
  std::snprintf(name, sizeof name, "velmora-%04d%02d%02d-%02d%02d%02d.tar.gz", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return name;
}

std::optional<std::time_t> ScheduledArchiveTime(const std::string& name) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, end = 0;
  if (name.size() != 30 || std::sscanf(name.c_str(), "velmora-%4d%2d%2d-%2d%2d%2d.tar.gz%n", &year, &month, &day, &hour,
                                       &minute, &second, &end) != 6 || end != 30) {
    return std::nullopt;
  }
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  const std::time_t time = timegm(&utc);
  if (ScheduledArchiveName(time) != name) return std::nullopt;  // 20270231 and the like
  return time;
}

}  // namespace velmora
