// Names matched without regard to letter case come from folder listings kept until the folder
// changes: the resolver finds what the disk holds now, after every kind of change to a folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "server/webroot/folder_names.h"
#include "server/webroot/web_path.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class FolderNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("velmora-folder-names");
    fs::create_directories(dir_ / "www");
    fs::create_directories(dir_ / "data");
    installation_.web_root = dir_ / "www";
    installation_.data_dir = dir_ / "data";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The virtual path the resolver finds for `raw`, "" when not a file.
  std::string Found(const WebPathResolver& resolver, const std::string& raw) {
    std::optional<WebTarget> t = resolver.Resolve(raw);
    return t && t->kind == WebTarget::Kind::kFile ? t->virtual_path : "";
  }

  fs::path dir_;
  Installation installation_;
};

TEST_F(FolderNamesTest, MatchesAsTheFileSystemObjectDoes) {
  WriteAll(dir_ / "www" / "Home" / "B.txt", "b");
  WriteAll(dir_ / "www" / "Home" / "b.TXT", "b");
  WriteAll(dir_ / "www" / "Home" / "c.txt", "c");
  FolderNames names;
  const std::string home = (dir_ / "www" / "Home").string();
  struct Case {
    const char* name;
    std::optional<std::string> found;
  } cases[] = {
      {"c.txt", "c.txt"}, {"C.TXT", "c.txt"}, {"b.TXT", "b.TXT"}, {"b.txt", "B.txt"}, {"d.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names.Find(home, c.name), c.found);
    EXPECT_EQ(names.Find(home, c.name), c.found);  // from the kept names
  }
  EXPECT_EQ(names.Find((dir_ / "www" / "missing").string(), "x"), std::nullopt);
}

TEST_F(FolderNamesTest, TheResolverSeesEveryChangeOfAFolder) {
  WriteAll(dir_ / "www" / "Home" / "anna" / "index.asp", "x");
  WebPathResolver resolver(installation_);
  EXPECT_EQ(Found(resolver, "/home/anna/"), "/Home/anna/index.asp");
  EXPECT_EQ(Found(resolver, "/home/ANNA/INDEX.ASP"), "/Home/anna/index.asp");
  EXPECT_EQ(Found(resolver, "/home/anna/about.asp"), "");

  // A file added, a file renamed to another letter case, a folder renamed: each found at once.
  WriteAll(dir_ / "www" / "Home" / "anna" / "About.asp", "x");
  EXPECT_EQ(Found(resolver, "/home/anna/about.asp"), "/Home/anna/About.asp");
  fs::rename(dir_ / "www" / "Home" / "anna" / "About.asp", dir_ / "www" / "Home" / "anna" / "ABOUT.asp");
  EXPECT_EQ(Found(resolver, "/home/anna/about.asp"), "/Home/anna/ABOUT.asp");
  fs::rename(dir_ / "www" / "Home", dir_ / "www" / "HOME");
  EXPECT_EQ(Found(resolver, "/home/anna/"), "/HOME/anna/index.asp");
  fs::remove(dir_ / "www" / "HOME" / "anna" / "ABOUT.asp");
  EXPECT_EQ(Found(resolver, "/home/anna/about.asp"), "");
  // A folder put in place of another under the same name.
  fs::rename(dir_ / "www" / "HOME", dir_ / "old");
  WriteAll(dir_ / "www" / "HOME" / "anna" / "default.asp", "x");
  EXPECT_EQ(Found(resolver, "/home/anna/"), "/HOME/anna/default.asp");
}

}  // namespace
}  // namespace velmora::testing
