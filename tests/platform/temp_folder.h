// TempFolder: a fresh folder under the system's temporary folder for one test, removed afterwards
// (read-only items included), with small helpers to lay out and inspect real files.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform_test {

// Owns the folder from construction to destruction. Copying is disabled because the destructor of
// either copy would delete the folder under the other.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-files-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer, and pattern
    // then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // Deleting an item needs write permission on its folder, so the owner's rights are restored
    // first. A folder gets them before increment descends into it. nofollow keeps the target of a
    // symbolic link unchanged, and the error_code overloads keep file system errors from throwing
    // out of the destructor.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(
          it->path(), std::filesystem::perms::owner_all,
          std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    }
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Writes the bytes, creating missing folders.
  void Put(std::string_view relative, std::string_view bytes) const {
    const std::filesystem::path p = Path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
  }
  void MakeFolder(std::string_view relative) const { std::filesystem::create_directories(Path(relative)); }

  std::string Get(std::string_view relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    // A missing file throws, so it can't be mistaken for an empty one.
    if (!in) throw std::runtime_error("cannot read " + Path(relative));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view relative) const {
    struct stat st;
    // lstat looks at the link itself, so a symbolic link whose target is missing still exists.
    return lstat(Path(relative).c_str(), &st) == 0;
  }
  void MakeReadOnly(std::string_view relative) const {
    std::filesystem::permissions(Path(relative),
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }
  bool IsReadOnly(std::string_view relative) const {
    struct stat st;
    // Reads the mode bits instead of trying to write, so the answer is the same when the tests run
    // as root. A missing file counts as not read-only.
    return stat(Path(relative).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
  }
  // Names in the folder other than hidden temporaries, sorted.
  std::string Listing(std::string_view relative) const {
    std::vector<std::string> names;
    // Covers this folder without its subfolders. Dot-named entries are listed too, so such a
    // leftover shows up in a comparison.
    for (const auto& e : std::filesystem::directory_iterator(Path(relative))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string out;
    // Two files give "a,b", an empty folder gives "".
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
  }

 private:
  std::string root_;
};

}  // namespace velmora::platform_test
