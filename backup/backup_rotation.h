// Which scheduled archives to remove: the rotation keeps the newest `keep_daily` archives and, for
// each of the last `keep_weekly` ISO weeks (Monday to Sunday; the week of `now` is the first of
// them), the newest archive made in that week. Everything else in the list goes.
//
//   std::vector<std::string> gone = ArchivesToRemove(
//       {{"velmora-20270103-020000.tar.gz", t1}, {"velmora-20270104-020000.tar.gz", t2}}, now, {7, 4});
//
// Times are seconds on the database's clock read as UTC (ScheduledArchiveTime gives them from the
// names the scheduled backup writes), so weeks begin at midnight of that clock. Archives newer than
// `now` count like the others. A pure function: it looks at nothing but its arguments.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ArchiveFile {
  std::string name;
  std::time_t time = 0;
};

struct RotationSettings {
  int keep_daily = 7;
  int keep_weekly = 4;
};

// The names to remove, in the order of the list.
std::vector<std::string> ArchivesToRemove(const std::vector<ArchiveFile>& archives, std::time_t now,
                                          const RotationSettings& keep);

// "velmora-YYYYMMDD-HHMMSS.tar.gz", the name of a scheduled archive made at `time`.
std::string ScheduledArchiveName(std::time_t time);
// The time in such a name; nullopt for any other name (which the rotation leaves alone).
std::optional<std::time_t> ScheduledArchiveTime(const std::string& name);

}  // namespace velmora
