// Regeneration leaves the member folder stable and whole: a second run with the same data changes
// no byte and touches no file, and a generation killed at any moment leaves every file of the site
// as it was or as it becomes, never missing or half written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "tests/generator/generator_fixture.h"

namespace velmora::generator::testing {
namespace {

namespace fs = std::filesystem;

struct FileState {
  std::string bytes;
  fs::file_time_type modified;
  bool operator==(const FileState&) const = default;
};

// Every regular file under the folder, by path relative to it.
std::map<std::string, FileState> Snapshot(const fs::path& folder) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files[fs::relative(entry.path(), folder).generic_string()] = {std::move(bytes), entry.last_write_time()};
  }
  return files;
}

std::map<std::string, std::string> BytesOf(const std::map<std::string, FileState>& files) {
  std::map<std::string, std::string> bytes;
  for (const auto& [path, state] : files) bytes[path] = state.bytes;
  return bytes;
}

void Restore(const fs::path& folder, const std::map<std::string, FileState>& files) {
  fs::remove_all(folder);
  for (const auto& [path, state] : files) {
    fs::create_directories((folder / path).parent_path());
    std::ofstream(folder / path, std::ios::binary) << state.bytes;
  }
}

// The hidden temporary file that a write killed between its creation and its rename leaves beside
// its target ("." + name + "...tmp").
bool IsLeftoverTemporary(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.starts_with(".") && name.ends_with(".tmp");
}

class StableGenerationTest : public GeneratorTest {
 protected:
  StableGenerationTest() {
    for (int i = 0; i < 30; ++i) {
      int id = 100 + i;
      AddMenu(3, {id, i % 3 == 0 ? 0 : 100 + (i / 3) * 3, 10 + i, "栏目" + std::to_string(id),
                  "page" + std::to_string(id) + ".htm", 1 + i % 6, 1, "内容 " + std::to_string(id)});
    }
    AddAttrib(3, "counter", "Type", "c3");
  }
  fs::path Member() const { return inst_.web_root() / "home/anna"; }
};

TEST_F(StableGenerationTest, SecondRunChangesNoByteAndTouchesNoFile) {
  const char* queries[] = {"c=1&js=1", "", "c=1", "js=1", "cp=1&c=1&js=1", "cp=1&f=1&c=1&js=1", "cp=1"};
  Generate("c=1&js=1");
  for (const char* query : queries) {
    SCOPED_TRACE(query);
    Generate(query);
    const auto first = Snapshot(Member());
    // A file that is written again would get a new modification time even with the same bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Generate(query);
    const auto second = Snapshot(Member());
    ASSERT_EQ(BytesOf(second), BytesOf(first));
    for (const auto& [path, state] : second) {
      EXPECT_TRUE(state.modified == first.at(path).modified) << path << " was written again";
    }
  }
}

TEST_F(StableGenerationTest, ChangedDataRewritesOnlyTheFilesItChanges) {
  Generate("c=1&js=1");
  const auto before = Snapshot(Member());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  inst_.db().Execute("update menu set mn_name='改名' where id=2");
  Generate("c=1&js=1");
  const auto after = Snapshot(Member());
  for (const auto& [path, state] : after) {
    SCOPED_TRACE(path);
    const bool same_bytes = state.bytes == before.at(path).bytes;
    EXPECT_EQ(state.modified == before.at(path).modified, same_bytes);
  }
  // The renamed item shows in its page, the menus and the constants; the other pages stay.
  EXPECT_NE(after.at("product.htm").bytes, before.at("product.htm").bytes);
  EXPECT_NE(after.at("const.asp").bytes, before.at("const.asp").bytes);
  EXPECT_TRUE(after.at("about.htm") == before.at("about.htm"));
  EXPECT_TRUE(after.at("images/logo.gif") == before.at("images/logo.gif"));
}

// Kills a generation at delays spread over its whole run and checks the member folder each time.
TEST_F(StableGenerationTest, KilledGenerationLeavesEveryFileOldOrNew) {
  // The old site (A): a generation, plus files of the member's own that a clearing gives up.
  Generate("c=1&js=1");
  inst_.WriteFile("home/anna/mine.htm", "member's own page");
  inst_.WriteFile("home/anna/images/member.gif", "GIF89a member");
  const auto old_site = Snapshot(Member());

  // The new site (B): other header values and item names, cleared and provisioned again, so that
  // nearly every file changes and some go.
  inst_.db().Execute("update website set w_Title='新标题', w_FootNote='新脚注' where m_id=3");
  inst_.db().Execute("update menu set mn_name=mn_name || '新' where m_id=3");
  constexpr std::string_view kQuery = "cp=1&c=1&js=1";
  Generate(kQuery);
  const auto new_site = BytesOf(Snapshot(Member()));
  ASSERT_EQ(new_site.count("mine.htm"), 0u);
  ASSERT_EQ(new_site.count("images/member.gif"), 0u);

  // The same generation from the old site again, timed, gives the same new site.
  Restore(Member(), old_site);
  const auto start = std::chrono::steady_clock::now();
  Generate(kQuery);
  const auto run = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(BytesOf(Snapshot(Member())), new_site);

  // Kills at delays spread over the run (measured from the moment the child starts generating),
  // until enough of them met a generation in the middle of its work.
  constexpr int kWantedMidway = 8;
  constexpr int kMaxKills = 300;
  int kills = 0;
  int midway = 0;
  // The window in which the generation writes: kills after `earliest` found the old site complete,
  // kills after `latest` the new one. Later delays are drawn from inside it.
  using Duration = std::chrono::steady_clock::duration;
  Duration earliest{0};
  Duration latest = run * 3;
  size_t leftovers = 0;  // temporary files of killed writes, which the next generation removes
  for (; kills < kMaxKills && midway < kWantedMidway; ++kills) {
    // First 0 to 3 runs (a forked child can run slower than the parent did), then inside the window,
    // in a scattered order.
    if (latest <= earliest) earliest = Duration{0}, latest = run * 3;
    const Duration span = kills < 8 ? run * 3 : latest - earliest;
    const Duration delay = (kills < 8 ? Duration{0} : earliest) + span * ((kills * 37) % 100) / 100;
    SCOPED_TRACE("kill " + std::to_string(kills) + " after " +
                 std::to_string(std::chrono::duration<double, std::milli>(delay).count()) + " ms");
    Restore(Member(), old_site);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      close(ready[0]);
      auto page = inst_.BeginPage("/warm.asp", session_);  // the host is set up before the signal
      page->End();
      const char go = 1;
      if (write(ready[1], &go, 1) != 1) _exit(3);
      try {
        Generate(kQuery);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the generation failed on its own";
    }

    auto now = BytesOf(Snapshot(Member()));
    leftovers += std::erase_if(now, [](const auto& file) { return IsLeftoverTemporary(file.first); });
    for (const auto& [path, bytes] : new_site) {
      SCOPED_TRACE(path);
      auto it = now.find(path);
      auto old = old_site.find(path);
      if (it == now.end()) {
        EXPECT_EQ(old, old_site.end()) << "a file of the site is missing";
        continue;
      }
      const bool is_old = old != old_site.end() && it->second == old->second.bytes;
      EXPECT_TRUE(is_old || it->second == bytes) << "neither the old nor the new file:\n" << it->second;
    }
    for (const auto& [path, bytes] : now) {
      if (new_site.count(path) != 0) continue;
      // Only files of the old site that the new one gave up may stand beside the new site's files.
      auto old = old_site.find(path);
      EXPECT_TRUE(old != old_site.end() && old->second.bytes == bytes) << path << " is a stray file";
    }
    if (now == new_site) {
      latest = std::min(latest, delay);
    } else if (now == BytesOf(old_site)) {
      earliest = std::max(earliest, delay);
    } else {
      ++midway;
    }
    if (::testing::Test::HasFailure()) break;

    // The next generation finishes the work and removes what the killed one left behind.
    Generate(kQuery);
    EXPECT_EQ(BytesOf(Snapshot(Member())), new_site);
  }
  std::printf("generation %.1f ms; %d of %d kills met a generation midway, %zu left a temporary file\n",
              std::chrono::duration<double, std::milli>(run).count(), midway, kills, leftovers);
  // On the database server a forked child first opens its own connection, whose time varies far
  // more than the generation's own work on a loaded machine: every kill may then land before or
  // after the writing. Each kill's outcome was still checked above.
  if (midway == 0 && inst_.on_server()) {
    GTEST_SKIP() << "no kill met a generation in the middle of its work on this run";
  }
  EXPECT_GT(midway, 0) << "no kill met a generation in the middle of its work";
}

}  // namespace
}  // namespace velmora::generator::testing
