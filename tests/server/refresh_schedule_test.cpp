// When a kept copy of database rows is read again: at its age, and on a change mark newer than the one
// the copy saw, however the mark is written (by this process or another, a file made anew, a touch):
// on the first call after a page ran, else once the short interval is over; never twice for one mark.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/site_names_changed.h"
#include "server/webroot/refresh_schedule.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

class RefreshScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("velmora-refresh-schedule"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the schedule once; counts the reads it made.
  void Run(RefreshSchedule& schedule, hours max_age = hours(1)) {
    EXPECT_EQ(schedule.RunIfDue(max_age, [&] {
      RefreshSchedule::Stamp stamp = schedule.Begin();
      ++reads_;
      schedule.Done(stamp);
    }), "");
  }
  // A file time later than every one given before (file times may not move between two writes in a
  // row).
  fs::file_time_type Next() {
    next_ = std::max(next_, fs::file_time_type::clock::now()) + std::chrono::seconds(1);
    return next_;
  }
  // A mark newer than any before.
  void Mark() {
    MarkSiteNamesChanged(dir_);
    fs::last_write_time(Marked(), Next());
  }
  fs::path Marked() const { return SiteNamesChangeMark(dir_); }

  fs::path dir_;
  int reads_ = 0;
  fs::file_time_type next_ = fs::file_time_type::min();
};

TEST_F(RefreshScheduleTest, ReadsAtFirstAndAtItsAgeOnly) {
  RefreshSchedule schedule(Marked(), hours(1));
  EXPECT_TRUE(schedule.watched());
  Run(schedule);
  EXPECT_EQ(reads_, 1);
  for (int i = 0; i < 50; ++i) Run(schedule);
  EXPECT_EQ(reads_, 1);
  Run(schedule, hours(0));
  EXPECT_EQ(reads_, 2);
}

TEST_F(RefreshScheduleTest, EveryKindOfMarkIsSeenByTheNextCallAfterAPageRanAndOnce) {
  // An interval of an hour: only CheckMarkNext makes the schedule look.
  RefreshSchedule schedule(Marked(), hours(1));
  Run(schedule);
  struct Case {
    const char* what;
    std::function<void()> mark;
  };
  const Case cases[] = {
      {"the first mark (no file before)", [&] { Mark(); }},
      {"written again", [&] { Mark(); }},
      {"only its time set", [&] { fs::last_write_time(Marked(), Next()); }},
      {"made anew under its name", [&] {
         WriteAll(dir_ / "new.mark", "changed\n");
         fs::last_write_time(dir_ / "new.mark", Next());
         fs::rename(dir_ / "new.mark", Marked());
       }},
      {"written again after that", [&] { Mark(); }},
      {"written by another process", [&] {
         const fs::file_time_type time = Next();
         const pid_t child = ::fork();
         if (child == 0) {
           MarkSiteNamesChanged(dir_);
           fs::last_write_time(Marked(), time);
           ::_exit(0);
         }
         int status = 0;
         ::waitpid(child, &status, 0);
       }},
  };
  int expected = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.mark();
    Run(schedule);
    EXPECT_EQ(reads_, expected) << "the mark is not looked at on every call";
    schedule.CheckMarkNext();
    Run(schedule);
    EXPECT_EQ(reads_, ++expected);
    for (int i = 0; i < 5; ++i) {
      schedule.CheckMarkNext();
      Run(schedule);
    }
    EXPECT_EQ(reads_, expected) << "one mark reads once";
  }
}

TEST_F(RefreshScheduleTest, AMarkSetElsewhereIsSeenOnceTheIntervalIsOver) {
  RefreshSchedule schedule(Marked(), std::chrono::milliseconds(30));
  Run(schedule);
  Mark();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  Run(schedule);
  EXPECT_EQ(reads_, 2);
  for (int i = 0; i < 5; ++i) Run(schedule);
  EXPECT_EQ(reads_, 2);
}

TEST_F(RefreshScheduleTest, AMarkWrittenDuringAReadReadsAgain) {
  RefreshSchedule schedule(Marked(), hours(1));
  Run(schedule);
  EXPECT_EQ(schedule.RunIfDue(hours(0), [&] {
    RefreshSchedule::Stamp stamp = schedule.Begin();
    Mark();  // after the reading began: the copy saw the state before it
    ++reads_;
    schedule.Done(stamp);
  }), "");
  EXPECT_EQ(reads_, 2);
  schedule.CheckMarkNext();
  Run(schedule);
  EXPECT_EQ(reads_, 3);
  schedule.CheckMarkNext();
  Run(schedule);
  EXPECT_EQ(reads_, 3);
}

TEST_F(RefreshScheduleTest, WithoutAWatchEveryCallLooksAtTheMark) {
  // A folder that does not exist yet: no watch can be made; the mark's time is looked at instead.
  const fs::path later = dir_ / "later";
  RefreshSchedule schedule(SiteNamesChangeMark(later), hours(1));
  EXPECT_FALSE(schedule.watched());
  Run(schedule);
  fs::create_directories(later);
  MarkSiteNamesChanged(later);
  Run(schedule);
  EXPECT_EQ(reads_, 1);
  schedule.CheckMarkNext();
  Run(schedule);
  EXPECT_EQ(reads_, 2);
  schedule.CheckMarkNext();
  Run(schedule);
  EXPECT_EQ(reads_, 2);
}

TEST_F(RefreshScheduleTest, AFailedReadKeepsTheCopyAndIsTriedAgainAtItsAge) {
  RefreshSchedule schedule(Marked(), hours(1));
  EXPECT_EQ(schedule.RunIfDue(hours(1), [] { throw std::runtime_error("no database"); }), "no database");
  Run(schedule);
  EXPECT_EQ(reads_, 0);
  Run(schedule, hours(0));
  EXPECT_EQ(reads_, 1);
}

}  // namespace
}  // namespace velmora::testing
