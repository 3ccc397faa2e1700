/*
 * Checks the text streams that FileSystem opens for reading or writing, against real files in a
 * temporary folder. A writing stream holds its text, converted to the file system's code page, and
 * the file changes when the stream is closed or destroyed. The tests therefore compare the file
 * before and after that moment, and also when a write or the close fails. A reading stream
 * consumes the file from front to back, and each kind refuses the other's calls.
 */
#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "platform/file_system.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::TempFolder;
using platform_test::ThrownError;
using platform_test::ThrownNumber;

// GoogleTest builds a new fixture for each test, so no files carry over from one to the next.
class TextStreamTest : public ::testing::Test {
 protected:
  TempFolder dir_;
  FileSystem fs_{CodePage::FromName("GB2312")};
};

TEST_F(TextStreamTest, FileChangesOnlyWhenTheStreamCloses) {
  dir_.Put("const.asp", "old");
  auto out = fs_.OpenTextFile(dir_.Path("const.asp"), IoMode::kForWriting);
  out->WriteLine("<%");
  out->Write("Dim x");
  EXPECT_EQ(dir_.Get("const.asp"), "old");
  out->Close();
  // WriteLine ends its line with CR LF, while Write adds nothing.
  EXPECT_EQ(dir_.Get("const.asp"), "<%\r\nDim x");
  out->Close();  // a second Close does nothing
  EXPECT_EQ(ThrownNumber([&] { out->Write("more"); }), err::kInvalidProcedureCall);
}

TEST_F(TextStreamTest, DestroyingAnUnclosedStreamWritesTheFile) {
  {
    auto out = fs_.CreateTextFile(dir_.Path("index.asp"));
    out->Write("\u2468");
  }
  // Leaving the block destroyed the stream without a Close, and the text still arrived, as the two
  // GB2312 bytes of U+2468.
  EXPECT_EQ(dir_.Get("index.asp"), "\xA2\xE1");
}

TEST_F(TextStreamTest, TextTheCodePageCannotHoldFailsTheWriteAndKeepsTheFile) {
  dir_.Put("page.htm", "old");
  FileSystem latin(CodePage::FromName("1252"));
  {
    auto out = latin.OpenTextFile(dir_.Path("page.htm"), IoMode::kForWriting);
    out->Write("caf\u00E9 ");
    // Code page 1252 has é (byte E9) but no U+4E2D. The error comes from the Write itself, not
    // later at Close.
    std::optional<Error> e = ThrownError([&] { out->Write("\u4E2D"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), err::kTypeMismatch);
    EXPECT_NE(e->description().find(dir_.Path("page.htm")), std::string::npos) << e->description();
    EXPECT_EQ(dir_.Get("page.htm"), "old");
    out->Close();
  }
  // The refused Write added nothing and did not spoil the stream: Close stored the text accepted
  // before it.
  EXPECT_EQ(dir_.Get("page.htm"), "caf\xE9 ");

  auto out = fs_.OpenTextFile(dir_.Path("page.htm"), IoMode::kForWriting);
  // C3 opens a two-byte UTF-8 sequence that never finishes, so the input itself is invalid,
  // whatever the code page.
  EXPECT_EQ(ThrownNumber([&] { out->Write("broken \xC3"); }), err::kTypeMismatch);
}

TEST_F(TextStreamTest, FailedWriteAtCloseLeavesNothingBehind) {
  dir_.Put("m/admin/folder.asp", "old");
  auto out = fs_.OpenTextFile(dir_.Path("m/admin/folder.asp"), IoMode::kForWriting);
  out->Write("new");
  // Removes the folder while the stream is open, so that the write at Close has nowhere to go.
  std::filesystem::remove_all(dir_.Path("m/admin"));
  EXPECT_EQ(ThrownNumber([&] { out->Close(); }), err::kPathNotFound);
  // The failed Close did not bring the admin folder back or drop a file beside it.
  EXPECT_EQ(dir_.Listing("m"), "");
}

TEST_F(TextStreamTest, ReadingLinesAndEnd) {
  dir_.Put("conn.asp", "a\r\nb\nlast");
  auto in = fs_.OpenTextFile(dir_.Path("conn.asp"), IoMode::kForReading);
  EXPECT_FALSE(in->AtEndOfStream());
  EXPECT_EQ(in->ReadLine(), "a");
  // This line ends in a bare LF, the first in CR LF. Both endings are accepted and left out of the
  // result.
  EXPECT_EQ(in->ReadLine(), "b");
  EXPECT_EQ(in->ReadAll(), "last");
  EXPECT_TRUE(in->AtEndOfStream());
  // Reading past the end is an error, not an empty line, so callers test AtEndOfStream first.
  EXPECT_EQ(ThrownNumber([&] { in->ReadLine(); }), err::kInvalidProcedureCall);
  EXPECT_EQ(ThrownNumber([&] { in->Write("x"); }), err::kInvalidProcedureCall);

  auto out = fs_.CreateTextFile(dir_.Path("new.txt"));
  EXPECT_EQ(ThrownNumber([&] { out->ReadAll(); }), err::kInvalidProcedureCall);
}

TEST_F(TextStreamTest, PageScriptNames) {
  dir_.Put("a.txt", "x\r\ny");
  std::shared_ptr<Dispatch> in = fs_.OpenTextFile(dir_.Path("a.txt"));
  Args none;
  EXPECT_EQ(in->GetProperty("atEndOfStream"), Variant(false));
  EXPECT_EQ(in->Invoke("READLINE", none).ToText(), "x");
  EXPECT_EQ(in->Invoke("ReadAll", none).ToText(), "y");
  EXPECT_EQ(in->GetProperty("AtEndOfStream"), Variant(true));

  std::shared_ptr<Dispatch> out = fs_.CreateTextFile(dir_.Path("b.txt"));
  Args number{Variant(int32_t{42})};
  out->Invoke("write", number);
  out->Invoke("WriteLine", none);
  Args two{Variant(int32_t{2})};
  out->Invoke("WriteBlankLines", two);
  out->Invoke("close", none);
  // The number is written as text. WriteLine without an argument adds one CR LF and
  // WriteBlankLines two more, which makes three.
  EXPECT_EQ(dir_.Get("b.txt"), "42\r\n\r\n\r\n");
}

}  // namespace
}  // namespace velmora
