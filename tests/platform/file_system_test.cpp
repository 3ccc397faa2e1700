/*
 * Runs the file system object on real files in a temporary folder and then checks the disk through
 * the folder helper. Paths handed to fs_ are often spelled in another case or with backslashes,
 * while the set-up uses the spelling on disk, so a passing check shows that the name was matched
 * to the existing entry. Refusals are caught from lambdas and compared by error number, usually
 * followed by a check that the disk is unchanged. Text is converted between memory and the GB2312
 * bytes in the files. The last test drives the same operations by name through Invoke, as page
 * scripts do.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dispatch_collection.h"
#include "platform/error.h"
#include "platform/text_stream.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::TempFolder;
using platform_test::ThrownError;
using platform_test::ThrownNumber;

class FileSystemTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so no files carry over from one test to the
  // next. fs_ is declared after the folder and therefore destroyed before it.
  TempFolder dir_;
  FileSystem fs_{CodePage::FromName("GB2312")};
};

TEST_F(FileSystemTest, NamesAlongThePathMatchWithoutRegardToCase) {
  dir_.Put("templet/X", "x");
  dir_.MakeFolder("templet/Blue/images");

  EXPECT_TRUE(fs_.FileExists(dir_.Path("Templet/x")));
  // Backslashes separate path parts just as slashes do, and the two may be mixed in one path.
  EXPECT_TRUE(fs_.FileExists(dir_.root() + "\\TEMPLET\\X"));
  EXPECT_FALSE(fs_.FolderExists(dir_.Path("Templet/x")));  // a file is not a folder
  // A trailing separator does not stop a folder from being found.
  EXPECT_TRUE(fs_.FolderExists(dir_.root() + "\\templet\\BLUE\\Images\\"));
  EXPECT_EQ(fs_.Resolve(dir_.Path("Templet/x")), dir_.Path("templet/X"));
  // Resolution goes part by part: TEMPLET and blue take their spelling on disk, the doubled
  // backslash counts as one separator, and from New on, where nothing exists, the rest is kept as
  // given. A missing part is no error here.
  EXPECT_EQ(fs_.Resolve(dir_.root() + "\\TEMPLET\\\\blue\\New\\a.htm"), dir_.Path("templet/Blue/New/a.htm"));
  EXPECT_EQ(fs_.ReadAllText(dir_.Path("TEMPLET/x")), "x");

  // A name that does not exist yet is created as given, inside the existing folder.
  fs_.WriteAllText(dir_.Path("TEMPLET/Neu.txt"), "n");
  // Had the write made a second folder called TEMPLET, Neu.txt would not show up in this listing.
  EXPECT_EQ(dir_.Listing("templet"), "Blue,Neu.txt,X");
}

TEST_F(FileSystemTest, ExactNamePreferredOverOthersDifferingInCase) {
  // Two names that differ only in case need a case-sensitive disk, so this test cannot pass on one
  // that folds case.
  dir_.Put("a/Name", "upper");
  dir_.Put("a/name", "lower");
  EXPECT_EQ(fs_.ReadAllText(dir_.Path("a/name")), "lower");
  EXPECT_EQ(fs_.ReadAllText(dir_.Path("a/Name")), "upper");
  // No entry is spelled NAME, so a fixed rule has to choose: N (0x4E) sorts before n (0x6E), hence
  // Name wins whatever order the disk lists the two in.
  EXPECT_EQ(fs_.ReadAllText(dir_.Path("a/NAME")), "upper");  // first in byte order
}

TEST_F(FileSystemTest, CreateFolderNeedsParentAndRefusesExisting) {
  fs_.CreateFolder(dir_.Path("NewFolder"));
  EXPECT_EQ(dir_.Listing(""), "NewFolder");

  // The disk itself would accept newfolder beside NewFolder; the refusal comes from matching names
  // without regard to case.
  std::optional<Error> e = ThrownError([&] { fs_.CreateFolder(dir_.Path("newfolder")); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kFileAlreadyExists);
  // The message gives the path of the existing folder as it is spelled on disk, not as the caller
  // wrote it.
  EXPECT_NE(e->description().find(dir_.Path("NewFolder")), std::string::npos) << e->description();

  // Only the last part of the path is created. A missing parent is an error here, whereas
  // CopyFolder makes its missing parents.
  e = ThrownError([&] { fs_.CreateFolder(dir_.Path("missing/child")); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kPathNotFound);
  EXPECT_NE(e->description().find("missing"), std::string::npos) << e->description();
  EXPECT_FALSE(dir_.Exists("missing"));
}

TEST_F(FileSystemTest, CopyFolderReplacesKeepsExtrasAndMatchesCase) {
  dir_.Put("Templet/blue/index.htm", "new index");
  dir_.Put("Templet/blue/Images/logo.gif", "new logo");
  dir_.Put("Templet/blue/sub/deeper/c.txt", "c");
  // INDEX.HTM and images face index.htm and Images in the source, so copying by exact name would
  // leave pairs that differ only in case.
  dir_.Put("home/anna/INDEX.HTM", "old index");
  dir_.Put("home/anna/mine.htm", "member's own");
  dir_.Put("home/anna/images/photo.jpg", "photo");

  fs_.CopyFolder(dir_.root() + "\\templet\\Blue", dir_.Path("Home/Anna"), true);

  // Same-named files are replaced in place (no second file differing in case), extras stay.
  EXPECT_EQ(dir_.Listing("home/anna"), "INDEX.HTM,images,mine.htm,sub");
  // The content is the new one but the name stays as the destination had it.
  EXPECT_EQ(dir_.Get("home/anna/INDEX.HTM"), "new index");
  EXPECT_EQ(dir_.Get("home/anna/mine.htm"), "member's own");
  // Images is merged into the existing images: logo.gif arrives and photo.jpg survives.
  EXPECT_EQ(dir_.Listing("home/anna/images"), "logo.gif,photo.jpg");
  EXPECT_EQ(dir_.Get("home/anna/sub/deeper/c.txt"), "c");
}

TEST_F(FileSystemTest, CopyFolderCreatesDestinationWithMissingParents) {
  dir_.Put("pic/counter/3/0.gif", "zero");
  // None of the four destination levels exists yet. The contents of folder 3 land directly in
  // count, without a folder named 3 in between.
  fs_.CopyFolder(dir_.Path("pic/counter/3"), dir_.Path("home/bob/admin/count"));
  EXPECT_EQ(dir_.Get("home/bob/admin/count/0.gif"), "zero");

  // An empty source folder still creates the destination.
  dir_.MakeFolder("empty");
  fs_.CopyFolder(dir_.Path("empty"), dir_.Path("copy/of/empty"));
  EXPECT_TRUE(fs_.FolderExists(dir_.Path("copy/of/empty")));
}

TEST_F(FileSystemTest, CopyFolderErrors) {
  dir_.Put("src/a.txt", "new");
  dir_.Put("dst/a.txt", "old");

  // The destination exists, so the path that is not found can only be the source.
  EXPECT_EQ(ThrownNumber([&] { fs_.CopyFolder(dir_.Path("nosuch"), dir_.Path("dst")); }), err::kPathNotFound);
  // With the overwrite argument false, one file already present in the destination is enough to
  // fail the call.
  EXPECT_EQ(ThrownNumber([&] { fs_.CopyFolder(dir_.Path("src"), dir_.Path("dst"), false); }),
            err::kFileAlreadyExists);
  EXPECT_EQ(dir_.Get("dst/a.txt"), "old");

  // A read-only file is not replaced even with overwrite.
  dir_.MakeReadOnly("dst/a.txt");
  EXPECT_EQ(ThrownNumber([&] { fs_.CopyFolder(dir_.Path("src"), dir_.Path("dst"), true); }),
            err::kPermissionDenied);
  EXPECT_EQ(dir_.Get("dst/a.txt"), "old");

  // Copying a folder into itself would never end.
  EXPECT_EQ(ThrownNumber([&] { fs_.CopyFolder(dir_.Path("src"), dir_.Path("SRC/inner")); }),
            err::kPermissionDenied);
  // The refusal comes before anything is made: no folder inner is left behind.
  EXPECT_EQ(dir_.Listing("src"), "a.txt");
}

TEST_F(FileSystemTest, CopyFolderDoesNotFollowSymbolicLinks) {
  dir_.Put("outside/secret.txt", "secret");
  dir_.Put("src/page.htm", "page");
  // One link leads to a file and the next to a folder, so both kinds are covered. ASSERT stops the
  // test if a link cannot be made, because the check below would then pass without proving
  // anything.
  ASSERT_EQ(symlink(dir_.Path("outside/secret.txt").c_str(), dir_.Path("src/link.txt").c_str()), 0);
  ASSERT_EQ(symlink(dir_.Path("outside").c_str(), dir_.Path("src/linkdir").c_str()), 0);

  fs_.CopyFolder(dir_.Path("src"), dir_.Path("dst"));
  // Links are left out silently: the copy holds neither the links nor what they point to, and no
  // error is raised.
  EXPECT_EQ(dir_.Listing("dst"), "page.htm");
}

TEST_F(FileSystemTest, CopyFileCopiesEveryFileDirectlyInAFolder) {
  dir_.Put("Templet_common/index.asp", "i");
  dir_.Put("Templet_common/style.CSS", "s");
  dir_.Put("Templet_common/README", "no extension");
  dir_.Put("Templet_common/admin/x.asp", "not copied");
  dir_.Put("home/anna/STYLE.css", "old style");
  dir_.Put("home/anna/keep.htm", "k");

  // The pattern *.* takes README too, although its name has no dot. It selects files only, so the
  // folder admin and its x.asp stay behind.
  fs_.CopyFile(dir_.root() + "\\templet_common\\*.*", dir_.Path("home/anna"), true);

  // style.CSS has replaced STYLE.css under the name the destination already used.
  EXPECT_EQ(dir_.Listing("home/anna"), "README,STYLE.css,index.asp,keep.htm");
  EXPECT_EQ(dir_.Get("home/anna/STYLE.css"), "s");
  EXPECT_EQ(dir_.Get("home/anna/README"), "no extension");

  // Other wildcards select by name without regard to case.
  dir_.MakeFolder("only");
  // *.ASP selects index.asp and passes over style.CSS and README. The trailing slash marks the
  // destination as a folder, so the file keeps its name.
  fs_.CopyFile(dir_.Path("Templet_common/*.ASP"), dir_.Path("only/"));
  EXPECT_EQ(dir_.Listing("only"), "index.asp");
}

TEST_F(FileSystemTest, CopyFileWithoutMatchFails) {
  dir_.MakeFolder("wapTemplete/2/sub");  // holds a folder but no file
  dir_.MakeFolder("waphome/demo");

  // The folder exists but holds no matching file, which gives file not found. Further down, a
  // missing folder in front of the wildcard gives path not found instead.
  std::optional<Error> e =
      ThrownError([&] { fs_.CopyFile(dir_.Path("wapTemplete/2/*.*"), dir_.Path("waphome/demo")); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kFileNotFound);
  EXPECT_NE(e->description().find("wapTemplete/2"), std::string::npos) << e->description();
  EXPECT_EQ(ThrownNumber([&] { fs_.CopyFile(dir_.Path("nosuch/*.*"), dir_.Path("waphome/demo")); }),
            err::kPathNotFound);
  EXPECT_EQ(dir_.Listing("waphome/demo"), "");
}

TEST_F(FileSystemTest, CopyFileOfOneFile) {
  dir_.Put("Home/close.asp", "closed");
  dir_.Put("Home/anna/conn.asp", "open");

  // Both paths differ in case from the disk. The copy still lands in conn.asp rather than in a new
  // CONN.ASP, as the listing of one name shows.
  fs_.CopyFile(dir_.Path("home/Close.asp"), dir_.Path("home/anna/CONN.ASP"), true);
  EXPECT_EQ(dir_.Listing("Home/anna"), "conn.asp");
  EXPECT_EQ(dir_.Get("Home/anna/conn.asp"), "closed");

  // Into a folder named with a trailing separator, keeping the name.
  dir_.MakeFolder("backup");
  fs_.CopyFile(dir_.Path("Home/close.asp"), dir_.root() + "\\backup\\");
  EXPECT_EQ(dir_.Get("backup/close.asp"), "closed");

  EXPECT_EQ(ThrownNumber([&] { fs_.CopyFile(dir_.Path("Home/nosuch.asp"), dir_.Path("x.asp")); }),
            err::kFileNotFound);
  EXPECT_EQ(ThrownNumber(
                [&] { fs_.CopyFile(dir_.Path("Home/close.asp"), dir_.Path("Home/anna/conn.asp"), false); }),
            err::kFileAlreadyExists);
  // CopyFile does not create missing parent folders for its destination, unlike CopyFolder.
  EXPECT_EQ(ThrownNumber([&] { fs_.CopyFile(dir_.Path("Home/close.asp"), dir_.Path("no/such/dir/x.asp")); }),
            err::kPathNotFound);
}

TEST_F(FileSystemTest, DeleteFileRespectsReadOnlyUnlessForced) {
  dir_.Put("a/locked.htm", "x");
  dir_.MakeReadOnly("a/locked.htm");

  // On Unix, removing a file depends on write permission for its folder, not for the file, so the
  // system alone would allow this. The refusal has to come from a check of the file itself.
  std::optional<Error> e = ThrownError([&] { fs_.DeleteFile(dir_.Path("a/LOCKED.htm")); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kPermissionDenied);
  EXPECT_NE(e->description().find("locked.htm"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("a/locked.htm"));

  // The second argument forces the delete past the read-only mark.
  fs_.DeleteFile(dir_.Path("a/LOCKED.htm"), true);
  EXPECT_FALSE(dir_.Exists("a/locked.htm"));

  EXPECT_EQ(ThrownNumber([&] { fs_.DeleteFile(dir_.Path("a/locked.htm")); }), err::kFileNotFound);
  // DeleteFile does not touch folders and reports one as a file that was not found.
  EXPECT_EQ(ThrownNumber([&] { fs_.DeleteFile(dir_.Path("a")); }), err::kFileNotFound);  // a folder
}

TEST_F(FileSystemTest, DeleteFileWildcardTakesFilesDirectlyInTheFolder) {
  dir_.Put("m/index.htm", "1");
  dir_.Put("m/ro.asp", "2");
  dir_.Put("m/images/a.gif", "3");
  // ro.asp sorts after index.htm, so a delete that went file by file would already have removed
  // index.htm before meeting the read-only one.
  dir_.MakeReadOnly("m/ro.asp");

  // Refused as a whole: nothing is deleted when one match is read-only.
  EXPECT_EQ(ThrownNumber([&] { fs_.DeleteFile(dir_.Path("m/*.*")); }), err::kPermissionDenied);
  EXPECT_EQ(dir_.Listing("m"), "images,index.htm,ro.asp");

  fs_.DeleteFile(dir_.root() + "\\M\\*.*", true);
  EXPECT_EQ(dir_.Listing("m"), "images");
  // Only the folder images is left, and a wildcard that matches no file is an error, not a delete
  // of nothing.
  EXPECT_EQ(ThrownNumber([&] { fs_.DeleteFile(dir_.Path("m/*.*")); }), err::kFileNotFound);
}

TEST_F(FileSystemTest, DeleteFolderRespectsReadOnlyUnlessForced) {
  dir_.Put("Home/anna/index.htm", "i");
  dir_.Put("Home/anna/images/deep/pic.gif", "p");
  // The read-only file sits at the deepest level, so the whole tree has to be examined before the
  // first entry is removed.
  dir_.MakeReadOnly("Home/anna/images/deep/pic.gif");

  EXPECT_EQ(ThrownNumber([&] { fs_.DeleteFolder(dir_.Path("home/ANNA")); }), err::kPermissionDenied);
  EXPECT_EQ(dir_.Get("Home/anna/index.htm"), "i");  // a refused delete removes nothing

  // An ordinary Unix user cannot remove entries from a folder without write permission, so a
  // forced delete has to restore that permission before it empties the folder.
  dir_.MakeReadOnly("Home/anna/images/deep");  // a read-only folder too
  fs_.DeleteFolder(dir_.Path("home/ANNA"), true);
  EXPECT_EQ(dir_.Listing("Home"), "");

  // Force overrides read-only marks but does not excuse a missing folder.
  std::optional<Error> e = ThrownError([&] { fs_.DeleteFolder(dir_.Path("home/anna"), true); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kPathNotFound);
  EXPECT_NE(e->description().find("anna"), std::string::npos);
}

TEST_F(FileSystemTest, DeleteFolderRemovesLinksNotTheirTargets) {
  dir_.Put("outside/keep.txt", "keep");
  dir_.Put("m/a.txt", "a");
  // The link inside m leads to a folder outside it; a delete that followed the link would empty
  // that folder.
  ASSERT_EQ(symlink(dir_.Path("outside").c_str(), dir_.Path("m/link").c_str()), 0);
  fs_.DeleteFolder(dir_.Path("m"));
  EXPECT_FALSE(dir_.Exists("m"));
  EXPECT_EQ(dir_.Get("outside/keep.txt"), "keep");
}

TEST_F(FileSystemTest, FolderListings) {
  // b.htm is made before a.asp so that the order checked below is by name and not by creation.
  dir_.Put("m/b.htm", "");
  dir_.Put("m/a.asp", "");
  dir_.MakeFolder("m/images");
  dir_.MakeFolder("m/admin");

  const std::vector<FileEntry> files = fs_.GetFolderFiles(dir_.Path("M"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a.asp");
  // The path carries the spelling on disk, m, although the listing was asked for M.
  EXPECT_EQ(files[0].path, dir_.Path("m/a.asp"));
  EXPECT_EQ(files[1].name, "b.htm");
  const std::vector<FileEntry> folders = fs_.GetSubFolders(dir_.Path("m"));
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].name, "admin");
  EXPECT_EQ(ThrownNumber([&] { fs_.GetFolderFiles(dir_.Path("nosuch")); }), err::kPathNotFound);
}

TEST_F(FileSystemTest, TextFilesRoundTripInGb2312) {
  const std::string text = "\u2468Title\u2468 \u4E2D\u6587\r\n";
  fs_.WriteAllText(dir_.Path("page.htm"), text);
  // Each non-ASCII character takes two bytes in the file, while ASCII letters and the CR LF pass
  // through unchanged.
  EXPECT_EQ(dir_.Get("page.htm"), "\xA2\xE1Title\xA2\xE1 \xD6\xD0\xCE\xC4\r\n");
  EXPECT_EQ(fs_.ReadAllText(dir_.Path("PAGE.HTM")), text);

  auto in = fs_.OpenTextFile(dir_.Path("page.htm"));
  EXPECT_EQ(in->ReadAll(), text);
  // The first ReadAll leaves the stream at its end; reading again yields empty text instead of an
  // error.
  EXPECT_EQ(in->ReadAll(), "");
}

TEST_F(FileSystemTest, OpenForWritingTruncatesAndNeedsAnExistingFile) {
  // The old text is longer than the new one, so a file that was overwritten but not truncated
  // would show a leftover tail.
  dir_.Put("admin/folder.asp", "a long old text that must not survive");
  auto out = fs_.OpenTextFile(dir_.Path("Admin/Folder.asp"), IoMode::kForWriting);
  out->Write("new");
  out->Close();
  EXPECT_EQ(dir_.Get("admin/folder.asp"), "new");
  EXPECT_EQ(dir_.Listing("admin"), "folder.asp");  // no temporary file left beside it

  // Rewritten files must exist; creating them is asked for explicitly.
  EXPECT_EQ(ThrownNumber([&] { fs_.OpenTextFile(dir_.Path("admin/nosuch.asp"), IoMode::kForWriting); }),
            err::kFileNotFound);
  // The third argument allows creation. Closing without a write still leaves an empty file.
  fs_.OpenTextFile(dir_.Path("admin/made.asp"), IoMode::kForWriting, true)->Close();
  EXPECT_EQ(dir_.Get("admin/made.asp"), "");

  // Opening for writing empties an existing file even if nothing is written before Close.
  fs_.OpenTextFile(dir_.Path("admin/folder.asp"), IoMode::kForWriting)->Close();
  EXPECT_EQ(dir_.Get("admin/folder.asp"), "");
}

TEST_F(FileSystemTest, AppendKeepsTheExistingText) {
  dir_.Put("log.txt", "\xD6\xD0\r\n");
  auto out = fs_.OpenTextFile(dir_.Path("log.txt"), IoMode::kForAppending);
  // The added character is stored in the code page as CE C4, and WriteLine ends the line with CR
  // LF.
  out->WriteLine("\u6587");
  out->Close();
  EXPECT_EQ(dir_.Get("log.txt"), "\xD6\xD0\r\n\xCE\xC4\r\n");
}

TEST_F(FileSystemTest, TextFileErrors) {
  EXPECT_EQ(ThrownNumber([&] { fs_.OpenTextFile(dir_.Path("conn.asp")); }), err::kFileNotFound);
  EXPECT_EQ(ThrownNumber([&] { fs_.ReadAllText(dir_.Path("conn.asp")); }), err::kFileNotFound);

  // FF starts no character in the GB encodings, so decoding fails after the valid "ok".
  dir_.Put("bad.txt", "ok\xFF");
  std::optional<Error> e = ThrownError([&] { fs_.ReadAllText(dir_.Path("bad.txt")); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kTypeMismatch);
  // The message names the file, since a type mismatch alone would not tell which text was bad.
  EXPECT_NE(e->description().find(dir_.Path("bad.txt")), std::string::npos) << e->description();

  dir_.Put("index.asp", "old");
  EXPECT_EQ(ThrownNumber([&] { fs_.CreateTextFile(dir_.Path("INDEX.asp"), false); }),
            err::kFileAlreadyExists);
  dir_.MakeReadOnly("index.asp");
  // Permission to overwrite does not lift the read-only mark, and the two other ways of writing
  // below are refused alike.
  EXPECT_EQ(ThrownNumber([&] { fs_.CreateTextFile(dir_.Path("index.asp"), true); }), err::kPermissionDenied);
  EXPECT_EQ(ThrownNumber([&] { fs_.OpenTextFile(dir_.Path("index.asp"), IoMode::kForWriting); }),
            err::kPermissionDenied);
  EXPECT_EQ(ThrownNumber([&] { fs_.WriteAllText(dir_.Path("index.asp"), "x"); }), err::kPermissionDenied);
  // This also shows that the refusal precedes truncation; otherwise the file would now be empty.
  EXPECT_EQ(dir_.Get("index.asp"), "old");
  EXPECT_EQ(ThrownNumber([&] { fs_.CreateTextFile(dir_.Path("nosuch/index.asp")); }), err::kPathNotFound);
}

TEST_F(FileSystemTest, CreateTextFileReplacesAndCreates) {
  dir_.Put("waphome/demo/index.asp", "old old old");
  auto out = fs_.CreateTextFile(dir_.Path("waphome/demo/Index.asp"), true);
  out->WriteLine("<%");
  out->Write("%>");
  out->Close();
  // Index.asp was matched to index.asp, and only the WriteLine call added a CR LF.
  EXPECT_EQ(dir_.Get("waphome/demo/index.asp"), "<%\r\n%>");

  // Refusing to overwrite does no harm when the name is free: the file is created.
  fs_.CreateTextFile(dir_.Path("waphome/demo/New.asp"), false)->Close();
  EXPECT_EQ(dir_.Listing("waphome/demo"), "New.asp,index.asp");
}

TEST_F(FileSystemTest, PageScriptsCallTheOperationsByName) {
  dir_.Put("inc/fso.asp", "Const_ScriptFileSystem=\"Scripting.FileSystemObject\"");
  Args args{Variant(dir_.Path("INC/FSO.ASP"))};
  // Invoke matches method names without regard to case and returns its result in a Variant.
  EXPECT_EQ(fs_.Invoke("fileexists", args), Variant(true));
  EXPECT_EQ(fs_.Invoke("FolderExists", args), Variant(false));

  // With the path as the only argument the file is opened for reading. The stream comes back as an
  // object whose methods are again called by name.
  Variant stream = fs_.Invoke("OpenTextFile", args);
  Args none;
  EXPECT_EQ(stream.ToObject()->Invoke("readall", none).ToText(),
            "Const_ScriptFileSystem=\"Scripting.FileSystemObject\"");

  Args create{Variant(dir_.Path("inc/new.txt")), Variant(true), Variant(false)};
  Variant out = fs_.Invoke("CreateTextFile", create);
  Args line{Variant("\u2468")};
  out.ToObject()->Invoke("WriteLine", line);
  out.ToObject()->Invoke("Close", none);
  EXPECT_EQ(dir_.Get("inc/new.txt"), "\xA2\xE1\r\n");

  Args folder{Variant(dir_.Path("Inc"))};
  std::shared_ptr<Dispatch> files =
      fs_.Invoke("GetFolder", folder).ToObject()->GetProperty("Files").ToObject();
  EXPECT_EQ(files->GetProperty("Count").ToLong(), 2);
  // Item counts from 0, so this is the first file by name, fso.asp.
  Args first{Variant(0)};
  std::shared_ptr<Dispatch> file = files->Invoke("Item", first).ToObject();
  EXPECT_EQ(file->GetProperty("Name").ToText(), "fso.asp");
  EXPECT_EQ(file->GetProperty("Path").ToText(), dir_.Path("inc/fso.asp"));

  Args copy{Variant(dir_.Path("inc\\*.*")), Variant(dir_.Path("copy")), Variant(true)};
  Args mk{Variant(dir_.Path("copy"))};
  // The destination folder is made before the wildcard copy, which is meant to put both files into
  // it.
  fs_.Invoke("CreateFolder", mk);
  fs_.Invoke("CopyFile", copy);
  EXPECT_EQ(dir_.Listing("copy"), "fso.asp,new.txt");
  Args del{Variant(dir_.Path("copy")), Variant(true)};
  fs_.Invoke("DeleteFolder", del);
  EXPECT_FALSE(dir_.Exists("copy"));

  EXPECT_EQ(ThrownNumber([&] { fs_.Invoke("NoSuchMethod", none); }), err::kUnknownMember);
  // Mode 3 is not accepted. The method exists, so the error is an invalid call and not an unknown
  // member.
  Args bad_mode{Variant(dir_.Path("inc/fso.asp")), Variant(3)};
  EXPECT_EQ(ThrownNumber([&] { fs_.Invoke("OpenTextFile", bad_mode); }), err::kInvalidProcedureCall);
}

}  // namespace
}  // namespace velmora
