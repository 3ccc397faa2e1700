// Values kept from files (compiled pages, the settings of conn.asp) are dropped once their file is
// replaced, also by a tool that keeps the old modification time and size (cp -p, rsync -a, an
// unpacked archive), and kept while the file is only read.
#include "platform/file_value_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/platform/temp_folder.h"

namespace velmora {
namespace {

using platform_test::TempFolder;

// Sets the file's modification time back to `when`, as cp -p and rsync -a do.
void SetModified(const std::string& path, const struct timespec& when) {
  struct timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileValueCache, AFileReplacedWithItsOldTimeAndSizeIsSeen) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&, const std::string&, const struct timespec&)> replace;
    bool kept;
  } cases[] = {
      {"only read", [](const TempFolder&, const std::string&, const struct timespec&) {}, true},
      {"rewritten in place, time set back (cp -p)",
       [](const TempFolder& dir, const std::string& path, const struct timespec& old) {
         dir.Put("conn.asp", "strSQLUser=\"bbbb\"");
         SetModified(path, old);
       },
       false},
      {"a new file renamed over it, time set back (rsync -a, tar x)",
       [](const TempFolder& dir, const std::string& path, const struct timespec& old) {
         dir.Put("conn.asp.new", "strSQLUser=\"bbbb\"");
         SetModified(dir.Path("conn.asp.new"), old);
         ASSERT_EQ(std::rename(dir.Path("conn.asp.new").c_str(), path.c_str()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    dir.Put("conn.asp", "strSQLUser=\"aaaa\"");
    const std::string path = dir.Path("conn.asp");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    FileValueCache cache;
    cache.Store("conn", {FileStamp::Of(path)}, std::make_shared<const std::string>("aaaa"));
    ASSERT_NE(cache.Find<std::string>("conn"), nullptr);

    // The file system's clock moves in ticks of a few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.replace(dir, path, before.st_mtim);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(cache.Find<std::string>("conn") != nullptr, c.kept);
  }
}

}  // namespace
}  // namespace velmora
