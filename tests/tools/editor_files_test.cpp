// The online editor's files: which paths of which member's folder each role may open and save, and
// that a saved file holds the posted text in the installation's code page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "accounts/account_messages.h"
#include "framework/state_change_guard.h"
#include "tests/tools/site_tools_fixture.h"
#include "tools/admin_editor.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class EditorFilesTest : public SiteToolsTest {
 protected:
  // Adds files outside anna's folder and three links inside it. The names link.htm, linkdir/x.htm
  // and etc.txt hold nothing that a check of the text alone would refuse; they lead out of the
  // folder only once the file system resolves them.
  EditorFilesTest() {
    inst_.WriteFile("home/bob/secret/x.htm", "bob secret");
    inst_.WriteFile("outside/x.htm", "outside");
    fs::path anna = inst_.web_root() / "home/anna";
    fs::create_symlink(inst_.web_root() / "home/bob/shop.htm", anna / "link.htm");
    fs::create_symlink(inst_.web_root() / "home/bob/secret", anna / "linkdir");
    fs::create_symlink("/etc/hostname", anna / "etc.txt");
  }

  // An empty redirect means the request was not refused; otherwise it holds a name from Decode, or
  // the raw location. The answer is the text the component's method returned.
  struct Result {
    std::string redirect;
    std::string answer;
  };

  // Saves `text` as `file` (POST with the token), with "m_id" when `site` is not 0.
  Result Save(const Role& r, const std::string& file, const std::string& text, int site = 0) {
    auto session = LoggedIn(r);
    // The text goes into the form as it is, so callers percent-encode what a form would misread.
    // Without m_id the request names no member, and the session's own folder is meant.
    std::string form = "content=" + text + (site ? "&m_id=" + std::to_string(site) : "");
    auto page = inst_.PostPage("/Admin_Editor.asp", session, form);
    auto editor = page->CreateObject("velmora.Admin_Editor");
    Result result;
    // The request may already be refused before SaveFile is called; the redirect is read below
    // either way.
    if (!page->response().ended()) result.answer = Call(*editor, "SaveFile", {Variant(file)}).TextOrEmpty();
    result.redirect = page->response().RedirectLocation();
    if (!result.redirect.empty()) result.redirect = Decode(*page, result.redirect);
    page->End();
    return result;
  }

  Result Open(const Role& r, const std::string& file, int site = 0) {
    auto page = inst_.BeginPage("/Admin_Editor.asp" + (site ? "?m_id=" + std::to_string(site) : std::string()),
                                LoggedIn(r));
    auto editor = page->CreateObject("velmora.Admin_Editor");
    Result result;
    result.answer = Call(*editor, "OpenFile", {Variant(file)}).TextOrEmpty();
    result.redirect = page->response().RedirectLocation();
    if (!result.redirect.empty()) result.redirect = Decode(*page, result.redirect);
    page->End();
    return result;
  }

  // Which message a redirect to the error page carries: the constant's name, or the raw location.
  static std::string Decode(Page& page, const std::string& location) {
    // The expected locations are built for this very page and compared whole. One that matches
    // none is returned unchanged, so that a failed check prints it.
    for (auto [name, message] : {std::pair{"file", kEditorFileMessage}, std::pair{"size", kEditorFileTooLargeMessage},
                                 std::pair{"access", kNoAccessMessage}, std::pair{"token", kStateChangeRefusedMessage},
                                 std::pair{"script", kEditorIncludeMessage}}) {
      if (location == ErrorRedirect(page, message)) return name;
    }
    return location;
  }

  // Every file under the web root with its bytes, to see that a refusal wrote nothing.
  std::string Tree() {
    std::string tree;
    for (const auto& entry : fs::recursive_directory_iterator(inst_.web_root())) {
      // Links are left out first because is_regular_file follows them: etc.txt would otherwise
      // bring in a file from outside the web root, and link.htm would add bob's page a second
      // time.
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      tree += entry.path().string() + "=" + inst_.ReadBytes(fs::relative(entry.path(), inst_.web_root()).string()) + "\n";
    }
    return tree;
  }
};

TEST_F(EditorFilesTest, PathsOfTheMembersFolder) {
  const struct {
    const char* file;
    const char* refusal;  // "" saved
    // Path below the web root where the text must land, nullptr when the save is refused.
    // ABOUT.HTM must end up in about.htm and not make a second file.
    const char* saved_as;
  } cases[] = {
      {"about.htm", "", "home/anna/about.htm"},
      {"ABOUT.HTM", "", "home/anna/about.htm"},
      {"css/site.css", "", "home/anna/css/site.css"},
      {"new-page.html", "", "home/anna/new-page.html"},
      {"notes.txt", "", "home/anna/notes.txt"},
      {"../bob/shop.htm", "file", nullptr},
      {"css/../../bob/shop.htm", "file", nullptr},
      {"./about.htm", "file", nullptr},
      {"/etc/hostname.txt", "file", nullptr},
      {"/home/anna/about.htm", "file", nullptr},
      {"..\\bob\\shop.htm", "file", nullptr},
      {"c:about.htm", "file", nullptr},
      {"css//site.css", "file", nullptr},
      {".hidden.htm", "file", nullptr},
      {"link.htm", "file", nullptr},
      {"linkdir/x.htm", "file", nullptr},
      {"etc.txt", "file", nullptr},
      {"nofolder/x.htm", "file", nullptr},
      {"css", "file", nullptr},
      {"const.asp", "file", nullptr},
      {"index.asp", "file", nullptr},
      {"shell.php", "file", nullptr},
      {"about.htm.asp", "file", nullptr},
      {"", "file", nullptr},
  };
  // The member itself, its agent and the administrator, each on anna's folder.
  const struct {
    Role role;
    int site;
  } editors[] = {{kAnna, 0}, {kAgent1, kAnnaId}, {kAdmin, kAnnaId}};
  for (const auto& e : editors) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.role.label) + ": " + c.file);
      // Taken anew for each case, since accepted saves change the tree.
      const std::string before = Tree();
      // The posted text decodes to a paragraph holding the two bytes D0 C2, which in GB2312 are
      // the character 新. UTF-8 would need three, E6 96 B0, so the byte check below tells the two
      // apart.
      Result saved = Save(e.role, c.file, "%3Cp%3E%D0%C2%3C%2Fp%3E", e.site);
      EXPECT_EQ(saved.redirect, c.refusal);
      if (c.saved_as) {
        EXPECT_EQ(inst_.ReadFile(c.saved_as), "<p>新</p>");
        EXPECT_EQ(inst_.ReadBytes(c.saved_as), "<p>\xD0\xC2</p>");  // the code page's bytes
        EXPECT_EQ(Open(e.role, c.file, e.site).answer, "<p>新</p>");
        // Overwrites the result so that the next case proves its own save: about.htm and ABOUT.HTM
        // share one file, and the second would pass on what the first left there.
        inst_.WriteFile(c.saved_as, "before");
      } else {
        EXPECT_EQ(Tree(), before);
        EXPECT_EQ(Open(e.role, c.file, e.site).redirect, c.refusal);
      }
    }
  }
  EXPECT_EQ(inst_.ReadFile("home/bob/shop.htm"), "bob shop");
  EXPECT_EQ(inst_.ReadFile("home/bob/secret/x.htm"), "bob secret");
}

// Without m_id a member works on its own folder, and naming itself gives the same result. The
// refused rows all ask for index.htm, a name the accepted rows save, so the refusal depends on the
// member number alone.
TEST_F(EditorFilesTest, EachRoleEditsTheFoldersItMayManageOnly) {
  struct Case {
    Role role;
    int site;  // 0: the session's own
    const char* refusal;
    const char* file;
  };
  const Case cases[] = {
      {kAnna, 0, "", "home/anna/index.htm"},        {kAnna, kAnnaId, "", "home/anna/index.htm"},
      {kAnna, kBobId, "access", nullptr},           {kAnna, kAdmin.id, "access", nullptr},
      {kAgent1, kAnnaId, "", "home/anna/index.htm"}, {kAgent1, kBobId, "access", nullptr},
      {kAgent1, kAgent2.id, "access", nullptr},      {kAgent1, 999, "access", nullptr},
      {kAdmin, kBobId, "", "home/bob/index.htm"},    {kAdmin, kAnnaId, "", "home/anna/index.htm"},
      {kBob, 0, "", "home/bob/index.htm"},           {kBob, kAnnaId, "access", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role.label) + " on " + std::to_string(c.site));
    const std::string before = Tree();
    Result saved = Save(c.role, "index.htm", "edited", c.site);
    EXPECT_EQ(saved.redirect, c.refusal);
    if (c.file) {
      EXPECT_EQ(inst_.ReadFile(c.file), "edited");
      // Puts other text back, so that "edited" found after a later case can come only from that
      // case's save.
      inst_.WriteFile(c.file, std::string(c.file).find("anna") != std::string::npos ? "anna index.htm" : "bob index");
    } else {
      EXPECT_EQ(Tree(), before);
      EXPECT_EQ(Open(c.role, "index.htm", c.site).redirect, c.refusal);
    }
  }
}

TEST_F(EditorFilesTest, RefusesServerScriptOversizeAndSavesWithoutToken) {
  const std::string before = Tree();
  EXPECT_EQ(Save(kAnna, "about.htm", "%3C%25+Response.Write(1)+%25%3E").redirect, "script");
  // One byte over the limit is refused, while exactly the limit is saved below. That accepted save
  // comes after the comparison with the earlier tree, because it changes the tree.
  EXPECT_EQ(Save(kAnna, "about.htm", std::string(kMaxEditorFileBytes + 1, 'a')).redirect, "size");
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(Save(kAnna, "about.htm", std::string(kMaxEditorFileBytes, 'a')).redirect, "");

  // Written straight to disk, as the editor refuses to save a file of this size; opening must
  // check the size too.
  inst_.WriteFile("home/anna/big.htm", std::string(kMaxEditorFileBytes + 1, 'b'));
  EXPECT_EQ(Open(kAnna, "big.htm").redirect, "size");

  auto session = LoggedIn(kAnna);
  auto page = inst_.BeginPage("/Admin_Editor.asp?file=about.htm", session);  // a GET: no save
  auto editor = page->CreateObject("velmora.Admin_Editor");
  // The GET carries no token, so the call ends in the token refusal and about.htm keeps the bytes
  // of the accepted save above.
  Call(*editor, "SaveFile", {Variant("about.htm")});
  EXPECT_EQ(Decode(*page, page->response().RedirectLocation()), "token");
  page->End();
  EXPECT_EQ(inst_.ReadBytes("home/anna/about.htm"), std::string(kMaxEditorFileBytes, 'a'));
}

TEST_F(EditorFilesTest, ListsTheEditableFilesOfTheFolder) {
  auto page = inst_.BeginPage("/Admin_Editor.asp", LoggedIn(kAnna));
  auto editor = page->CreateObject("velmora.Admin_Editor");
  Variant files = Call(*editor, "Files");
  std::string names;
  for (const Variant& v : files.Array()) names += v.TextOrEmpty() + " ";
  // Each name is followed by a space, hence the one at the end. The constructor's link.htm and
  // etc.txt stand in the same folder but are not listed, though saving accepts names with these
  // endings.
  EXPECT_EQ(names, "about.htm flowers.htm index.htm news.htm plants.htm product.htm ");
  page->End();
}

// The limit counts the file's bytes in the code page: 512 KiB of Chinese text is 256 Ki characters.
TEST_F(EditorFilesTest, TheLimitCountsTheFilesBytesInTheCodePage) {
  std::string form;
  for (size_t i = 0; i < kMaxEditorFileBytes / 2; ++i) form += "%D0%C2";  // 新, two bytes
  EXPECT_EQ(Save(kAnna, "about.htm", form).redirect, "");
  EXPECT_EQ(inst_.ReadBytes("home/anna/about.htm").size(), kMaxEditorFileBytes);
  EXPECT_EQ(Open(kAnna, "about.htm").answer.size(), kMaxEditorFileBytes / 2 * 3) << "UTF-8 inside";
  EXPECT_EQ(Save(kAnna, "about.htm", form + "%D0%C2").redirect, "size");
}

// A folder of the member's site swapped for a link to another member's folder, again and again
// while saves run: every save lands in the member's own folder or is refused, none outside.
TEST_F(EditorFilesTest, AFolderSwappedForALinkDuringSavesLeadsNowhereOutside) {
  const fs::path anna = inst_.web_root() / "home/anna";
  fs::create_directory_symlink(inst_.web_root() / "home/bob/secret", anna / "css.swap");
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      // The folder and the link trade names in one step, so "css" is always one or the other.
      if (renameat2(AT_FDCWD, (anna / "css").c_str(), AT_FDCWD, (anna / "css.swap").c_str(), RENAME_EXCHANGE) == 0) {
        ++swaps;
      }
    }
  });
  int saved = 0;
  int refused = 0;
  for (int i = 0; i < 400; ++i) {
    Result result = Save(kAnna, "css/x.htm", "swapped" + std::to_string(i));
    if (result.redirect.empty()) {
      ++saved;
    } else {
      EXPECT_EQ(result.redirect, "file");
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps, 0);
  EXPECT_GT(saved + refused, 0);
  EXPECT_EQ(inst_.ReadFile("home/bob/secret/x.htm"), "bob secret");
  for (const auto& entry : fs::recursive_directory_iterator(inst_.web_root() / "home/bob")) {
    EXPECT_EQ(entry.path().filename().string().find("swapped"), std::string::npos);
    if (entry.is_regular_file() && !entry.is_symlink()) {
      EXPECT_EQ(inst_.ReadBytes(fs::relative(entry.path(), inst_.web_root()).string()).find("swapped"),
                std::string::npos)
          << entry.path();
    }
  }
}

// A save replaces the file whole: a hard link to another member's file, standing in the member's
// folder, keeps the other file's text.
TEST_F(EditorFilesTest, ASaveReplacesTheFileInsteadOfWritingThroughIt) {
  fs::create_hard_link(inst_.web_root() / "home/bob/shop.htm", inst_.web_root() / "home/anna/hard.htm");
  EXPECT_EQ(Save(kAnna, "hard.htm", "anna's").redirect, "");
  EXPECT_EQ(inst_.ReadFile("home/anna/hard.htm"), "anna's");
  EXPECT_EQ(inst_.ReadFile("home/bob/shop.htm"), "bob shop");
}

}  // namespace
}  // namespace velmora::testing
