// Uploads into a member's folder: the type from the bytes, the size, the allowance, the name the
// server chooses whatever the browser sent.
#include "tools/member_upload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/tools_fixture.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The length is passed because the data holds zero bytes; built from the literal alone, the string
// would end at the first of them. The allowance test counts on these 33 bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33);
const std::string kGif("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;", 43);

// Stores byte strings as files of the member dora and checks the outcome and the disk. Her folder
// exists from the start but its upfile folder does not, so a first upload has to create it, and a
// test can put something else in that place beforehand.
class MemberUploadTest : public ToolsTest {
 protected:
  MemberUploadTest() {
    inst_.db().Execute("insert into member (id, m_name) values (7, 'dora')");
    fs::create_directories(inst_.web_root() / "home" / "dora");
  }
  // The declared type is image/jpeg whatever the bytes are, so a right answer for a PNG or a PDF
  // cannot come from what the browser claims.
  UploadOutcome Store(std::string bytes, std::string file_name, UploadKind kind = UploadKind::kPicture) {
    UploadedFile file{"picture", std::move(file_name), "image/jpeg", std::move(bytes)};
    return StoreMemberUpload(inst_.db(), inst_.web_root().string(), SiteOwner{7, "dora"}, file, kind);
  }
};

TEST_F(MemberUploadTest, TypesAndNames) {
  // Pairs the bytes with a sent name that often contradicts them. An empty message means the file
  // is stored, and only then is the extension compared.
  struct Case {
    const char* what;
    std::string bytes;
    std::string sent_name;
    UploadKind kind;
    std::string message;    // "" when stored
    std::string extension;  // of the stored name
  };
  // The literal of the ELF case is split after \x7f because E is a hex digit and would be read as
  // part of the escape. The oversized picture starts as a real PNG and is 33 bytes over the limit,
  // so its size is the only reason to refuse it.
  const std::vector<Case> cases = {
      {"a PNG", kPng, "rose.png", UploadKind::kPicture, "", ".png"},
      {"a GIF named .jpg", kGif, "rose.jpg", UploadKind::kPicture, "", ".gif"},
      {"a picture named like a page", kPng, "../../index.asp", UploadKind::kPicture, "", ".png"},
      {"server script named .jpg", "<% Response.Write(1) %>", "a.jpg", UploadKind::kPicture,
       kUploadPictureTypeMessage, ""},
      {"HTML named .png", "<html><script>alert(1)</script></html>", "x.png", UploadKind::kPicture,
       kUploadPictureTypeMessage, ""},
      {"text is a download but no picture", "a price list\n", "list.txt", UploadKind::kDownload, "", ".txt"},
      {"a PDF download", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", "a.exe", UploadKind::kDownload, "",
       ".pdf"},
      {"an ELF program as a download", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0", 20), "a.zip",
       UploadKind::kDownload, kUploadDownloadTypeMessage, ""},
      {"an empty file", "", "a.png", UploadKind::kPicture, kUploadMissingMessage, ""},
      {"a picture above 1 MB", kPng + std::string(kMaxPictureBytes, '\0'), "big.png", UploadKind::kPicture,
       kUploadPictureTooLargeMessage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadOutcome up = Store(c.bytes, c.sent_name, c.kind);
    EXPECT_EQ(up.message, c.message);
    if (!c.message.empty()) continue;
    // Stops the test here if the name is too short, since the subtraction below would wrap around
    // and substr would throw.
    ASSERT_GE(up.name.size(), c.extension.size());
    EXPECT_EQ(up.name.substr(up.name.size() - c.extension.size()), c.extension);
    const std::string stem = up.name.substr(0, up.name.size() - c.extension.size());
    // The stem is 25 characters of hex digits and hyphens, which leaves no room for a part of the
    // sent name.
    EXPECT_EQ(stem.size(), 25u) << up.name;
    EXPECT_EQ(stem.find_first_not_of("0123456789abcdef-"), std::string::npos) << up.name;
    EXPECT_EQ(up.address, "/home/dora/upfile/" + up.name);
    EXPECT_EQ(inst_.ReadBytes("home/dora/upfile/" + up.name), c.bytes);
  }
  // Nothing but the stored files: no name the browser sent reached the disk.
  size_t files = 0;
  // Adds 1 for each regular file and 0 for each folder. Five cases are stored: two PNGs, the GIF,
  // the text and the PDF.
  for (const auto& entry : fs::recursive_directory_iterator(inst_.web_root() / "home")) files += entry.is_regular_file();
  EXPECT_EQ(files, 5u);
  // Seen from home/dora, the sent name ../../index.asp would land here, outside the tree counted
  // above.
  EXPECT_FALSE(fs::exists(inst_.web_root() / "index.asp"));
}

TEST_F(MemberUploadTest, TheAllowanceCountsTheWholeFolder) {
  inst_.db().Execute("insert into member_space (m_id, ms_megabytes) values (7, 1)");
  {
    // The inner block closes the stream, so the file has its full size on disk before the first
    // upload is measured. It lies beside upfile, not in it, and leaves 40 bytes of the 1 MB: the
    // first 33 fit, and the 7 that remain are too few for the second picture.
    std::ofstream big(inst_.web_root() / "home" / "dora" / "big.bin", std::ios::binary);
    big << std::string(1024 * 1024 - 40, 'x');
  }
  EXPECT_EQ(Store(kPng, "a.png").message, "");  // 33 bytes still fit
  EXPECT_EQ(Store(kPng, "b.png").message, kUploadSpaceMessage);
  // The same upload passes once the allowance is 2 MB, so the limit is read again for each upload.
  inst_.db().Execute("update member_space set ms_megabytes=2 where m_id=7");
  EXPECT_EQ(Store(kPng, "b.png").message, "");
}

// The link is made before the first upload, while upfile does not exist yet. Its target lies
// inside the web root but outside dora's folder, and it must stay empty: the refusal has to come
// before anything is written.
TEST_F(MemberUploadTest, AnUploadFolderThatIsALinkIsRefused) {
  fs::create_directories(inst_.web_root() / "elsewhere");
  fs::create_directory_symlink(inst_.web_root() / "elsewhere", inst_.web_root() / "home" / "dora" / "upfile");
  EXPECT_EQ(Store(kPng, "a.png").message, kUploadFolderMessage);
  EXPECT_TRUE(fs::is_empty(inst_.web_root() / "elsewhere"));
}

TEST_F(MemberUploadTest, RemovesOnlyItsOwnStoredFiles) {
  UploadOutcome up = Store(kPng, "a.png");
  ASSERT_EQ(up.message, "");
  inst_.WriteFile("home/dora/index.asp", "home");
  const std::string root = inst_.web_root().string();
  // Begins with dora's own upload address but climbs out of the folder to a file that exists, so
  // comparing the beginning alone would not be enough.
  EXPECT_FALSE(RemoveMemberUpload(root, SiteOwner{7, "dora"}, "/home/dora/upfile/../index.asp"));
  // A real stored name under another member's folder: the address has to match the owner passed
  // in.
  EXPECT_FALSE(RemoveMemberUpload(root, SiteOwner{7, "dora"}, "/home/anna/upfile/" + up.name));
  EXPECT_TRUE(fs::exists(inst_.web_root() / "home" / "dora" / "index.asp"));
  // The address returned by the upload is accepted as it stands, so callers can keep it and hand
  // it back for removal.
  EXPECT_TRUE(RemoveMemberUpload(root, SiteOwner{7, "dora"}, up.address));
  EXPECT_FALSE(fs::exists(inst_.web_root() / "home" / "dora" / "upfile" / up.name));
}

}  // namespace
}  // namespace velmora::testing
