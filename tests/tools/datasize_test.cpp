/*
 * Checks the disk space limit: showtotalused adds up the files in the session member's home
 * folder, compares the sum with an allowance in megabytes, and ends the page with a redirect to
 * the error page when the percentage is above 100.00. The allowance is the first element of the
 * array argument, and a true second element turns the check off. MakeFile builds folders of exact
 * sizes and Check runs one call on them. UsedHundredthsOfPercent, which does the rounding, is also
 * tested directly with plain numbers.
 */
#include "tools/datasize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "tests/tools/tools_fixture.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMegabyte = 1024 * 1024;

class DatasizeTest : public ToolsTest {
 protected:
  // A file of exactly size bytes (sparse where the file system allows).
  void MakeFile(const std::string& relative, uint64_t size) {
    fs::path path = inst_.web_root() / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed at the end of this statement, before
    // resize_file sets its length; a size of 0 cuts the one byte off again.
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size);
  }

  struct Outcome {
    bool stopped;
    std::string redirect;
  };

  // Runs showtotalused for the session's member with the given array.
  Outcome Check(const std::string& user_name, VariantArray limits) {
    auto page = inst_.BeginPage("/admin/Admin_index.asp", MemberSession(user_name));
    auto check = page->CreateObject("velmora.datasize");
    Args args{Variant::FromArray(std::move(limits))};
    check->Invoke("showtotalused", args);
    Outcome outcome{page->response().ended(), page->response().RedirectLocation()};
    if (outcome.stopped) {
      EXPECT_EQ(outcome.redirect, ErrorRedirect(*page, kSpaceExceededMessage));
    }
    page->End();
    return outcome;
  }
};

// One megabyte is 1048576 bytes, so 42 bytes more are 0.0040 % and round away, while 63 bytes more
// are 0.0060 % and give 100.01.
TEST_F(DatasizeTest, StopsOnlyWhenRoundedPercentageExceedsHundred) {
  const struct {
    const char* name;
    uint64_t used;
    bool stopped;
  } cases[] = {
      {"exactly the allowance", kMegabyte, false},
      {"0.004 % above rounds to 100.00", kMegabyte + 42, false},
      {"0.006 % above rounds to 100.01", kMegabyte + 63, true},
      {"empty folder", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(inst_.web_root() / "home");
    MakeFile("home/anna/index.htm", c.used / 2);
    // Taking the rest rather than a second half keeps the odd byte: 1048639 splits into 524319 and
    // 524320. The nested folder shows that the sum goes into subfolders.
    MakeFile("home/anna/images/big/logo.gif", c.used - c.used / 2);
    EXPECT_EQ(Check("anna", {Variant(int32_t{1}), Variant(false)}).stopped, c.stopped);
  }
}

// 3 MB against 2 MB is 150 %, so the check stops the page when the flag is absent, empty or the
// text "False".
TEST_F(DatasizeTest, OverrideFlagTurnsTheCheckOff) {
  MakeFile("home/anna/movie.flv", 3 * kMegabyte);
  EXPECT_TRUE(Check("anna", {Variant(int32_t{2})}).stopped);
  EXPECT_TRUE(Check("anna", {Variant(int32_t{2}), Variant()}).stopped);
  EXPECT_TRUE(Check("anna", {Variant("2"), Variant("False")}).stopped);
  EXPECT_FALSE(Check("anna", {Variant(int32_t{2}), Variant(true)}).stopped);
}

// anna stands at exactly 100 %, so following either link would add 50 MB and stop the page.
TEST_F(DatasizeTest, MeasuresTheSessionMembersFolderWithoutFollowingLinks) {
  MakeFile("home/anna/index.htm", kMegabyte);
  MakeFile("outside/huge.bin", 50 * kMegabyte);
  MakeFile("home/bob/huge.bin", 50 * kMegabyte);
  fs::create_symlink(inst_.web_root() / "outside/huge.bin", inst_.web_root() / "home/anna/link.bin");
  fs::create_directory_symlink(inst_.web_root() / "outside", inst_.web_root() / "home/anna/linked_folder");
  EXPECT_FALSE(Check("anna", {Variant(int32_t{1})}).stopped);
  EXPECT_TRUE(Check("bob", {Variant(int32_t{1})}).stopped);
  EXPECT_FALSE(Check("carol", {Variant(int32_t{1})}).stopped) << "a member without a folder uses nothing";
}

// A folder that is not found counts as 0 bytes and would not stop the page, so the stop proves
// that Home/Anna was measured for anna.
TEST_F(DatasizeTest, FolderNameMatchesWithoutRegardToCase) {
  MakeFile("Home/Anna/index.htm", 2 * kMegabyte);
  EXPECT_TRUE(Check("anna", {Variant(int32_t{1})}).stopped);
}

TEST_F(DatasizeTest, FractionalAllowanceAndHalfwayRounding) {
  // 625 MB: 0.005 % is exactly 32768 bytes, so 100.005 % rounds to the even 100.00.
  MakeFile("home/anna/a.bin", 625 * kMegabyte + 32768);
  EXPECT_FALSE(Check("anna", {Variant("625")}).stopped);
  // One byte past the halfway point is enough to round up to 100.01.
  MakeFile("home/anna/b.bin", 1);
  EXPECT_TRUE(Check("anna", {Variant("625")}).stopped);

  fs::remove_all(inst_.web_root() / "home");
  MakeFile("home/anna/a.bin", kMegabyte / 2);
  EXPECT_FALSE(Check("anna", {Variant("0.5")}).stopped);
  // Of 524288 bytes, 64 are 0.0122 %, which rounds to 100.01. The allowance comes once as text and
  // once as a number.
  MakeFile("home/anna/b.bin", 64);
  EXPECT_TRUE(Check("anna", {Variant(0.5)}).stopped);
}

// The two ties work as a pair: 10000.5 must go down to 10000, which rounding halves up would miss,
// and 10001.5 must go up to 10002, which cutting off would miss.
TEST(UsedHundredthsOfPercentTest, RoundsHalvesToEven) {
  const struct {
    uint64_t used;
    const char* allowance;
    int64_t hundredths;
  } cases[] = {
      {kMegabyte, "1", 10000},
      {kMegabyte + 42, "1", 10000},
      {kMegabyte + 63, "1", 10001},
      {0, "1", 0},
      {625 * kMegabyte + 32768, "625", 10000},      // 100.005 -> 100.00
      {625 * kMegabyte + 3 * 32768, "625", 10002},  // 100.015 -> 100.02
      {kMegabyte / 4, "0.5", 5000},
      {UINT64_MAX, "0.0001", INT64_MAX},  // beyond any figure: saturates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.used) + " of " + c.allowance);
    EXPECT_EQ(UsedHundredthsOfPercent(c.used, Money::Parse(c.allowance).value()), c.hundredths);
  }
}

// Bad input must raise an Error out of Invoke instead of redirecting as an exceeded limit does.
// The last four cases pass a valid allowance of 1, so only the session's user name can be the
// cause.
TEST_F(DatasizeTest, BadArgumentsAndNamesReachThePage) {
  MakeFile("home/anna/index.htm", 10);
  const struct {
    const char* name;
    std::string user;
    Variant argument;
  } cases[] = {
      {"not an array", "anna", Variant(int32_t{5})},
      {"empty array", "anna", Variant::FromArray({})},
      {"zero allowance", "anna", Variant::FromArray({Variant(int32_t{0})})},
      {"negative allowance", "anna", Variant::FromArray({Variant(int32_t{-3})})},
      {"text allowance", "anna", Variant::FromArray({Variant("lots")})},
      {"not logged in", "", Variant::FromArray({Variant(int32_t{1})})},
      {"parent folder", "..", Variant::FromArray({Variant(int32_t{1})})},
      {"path in name", "anna/../../x", Variant::FromArray({Variant(int32_t{1})})},
      {"backslash in name", "..\\x", Variant::FromArray({Variant(int32_t{1})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = inst_.BeginPage("/admin/Admin_index.asp", MemberSession(c.user));
    auto check = page->CreateObject("velmora.datasize");
    Args args{c.argument};
    EXPECT_THROW(check->Invoke("showtotalused", args), Error);
    EXPECT_EQ(page->response().RedirectLocation(), "");
    page->End();
  }
}

}  // namespace
}  // namespace velmora::testing
