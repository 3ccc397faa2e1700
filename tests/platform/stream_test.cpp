/*
 * Checks a text stream that gathers encoded text between Open and Close and writes it to a file on
 * SaveToFile. The tests read the saved bytes back from a temporary folder, so they pin the exact
 * encoding, the byte order mark and the effect of the save option. Failing calls go through
 * ThrownNumber, which turns the thrown error into a number to compare. The last test drives the
 * same object by member name, as page scripts do.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::TempFolder;
using platform_test::ThrownNumber;

const std::string kBom = "\xEF\xBB\xBF";

TEST(Stream, Utf8TextIsSavedWithByteOrderMarkAndOverwrites) {
  TempFolder dir;
  dir.MakeFolder("home/anna/mytv");
  const std::string xml = "<?xml version=\"1.0\"?><title>\u4E2D\u6587</title>";

  Stream s;
  s.Open();
  s.SetCharset("utf-8");
  s.SetPosition(s.Size());
  s.WriteText(xml);
  // The size counts encoded bytes, and the mark is part of it: 3 bytes plus the UTF-8 length of
  // the text.
  EXPECT_EQ(s.Size(), static_cast<int64_t>(3 + xml.size()));
  // The folder was made in lower case, so the save has to find it regardless of case instead of
  // failing or making a second one.
  s.SaveToFile(dir.Path("Home/Anna/MYTV/playlist.xml"), SaveOptions::kCreateOverwrite);
  s.Close();
  EXPECT_EQ(dir.Get("home/anna/mytv/playlist.xml"), kBom + xml);

  Stream again;
  again.Open();
  again.SetCharset("UTF-8");
  again.WriteText("<a/>");
  again.SaveToFile(dir.Path("home/anna/mytv/playlist.xml"), SaveOptions::kCreateOverwrite);
  EXPECT_EQ(dir.Get("home/anna/mytv/playlist.xml"), kBom + "<a/>");
  EXPECT_EQ(dir.Listing("home/anna/mytv"), "playlist.xml");

  // Option 1 refuses an existing file and leaves it as it was.
  EXPECT_EQ(ThrownNumber([&] {
              again.SaveToFile(dir.Path("home/anna/mytv/playlist.xml"), SaveOptions::kCreateNotExist);
            }),
            err::kFileAlreadyExists);
  EXPECT_EQ(dir.Get("home/anna/mytv/playlist.xml"), kBom + "<a/>");
  // The refused save did not use up the text: the same stream can still save it under a free name.
  again.SaveToFile(dir.Path("home/anna/mytv/other.xml"), SaveOptions::kCreateNotExist);
  EXPECT_EQ(dir.Get("home/anna/mytv/other.xml"), kBom + "<a/>");
}

TEST(Stream, CharsetsAndMarks) {
  struct Case {
    const char* charset;
    std::string bytes;
  };
  const Case cases[] = {
      {"utf-8", kBom + "\xE2\x91\xA8"},
      {"unicode", "\xFF\xFE\x68\x24"},  // the initial charset: UTF-16LE with its mark
      {"gb2312", "\xA2\xE1"},           // no mark
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    Stream s;
    s.Open();
    // Leaving SetCharset out for this case tests the charset a newly opened stream starts with.
    if (std::string(c.charset) != "unicode") s.SetCharset(c.charset);
    s.WriteText("\u2468");
    s.SaveToFile(dir.Path("out.txt"), SaveOptions::kCreateOverwrite);
    EXPECT_EQ(dir.Get("out.txt"), c.bytes);
  }
}

TEST(Stream, PositionZeroStartsTheTextAfresh) {
  TempFolder dir;
  Stream s;
  s.Open();
  s.SetCharset("utf-8");
  s.WriteText("first");
  s.SetPosition(0);
  EXPECT_EQ(s.Position(), 0);
  s.WriteText("second");
  EXPECT_EQ(s.Position(), s.Size());
  s.SaveToFile(dir.Path("x.txt"), SaveOptions::kCreateOverwrite);
  EXPECT_EQ(dir.Get("x.txt"), kBom + "second");
  // The stream holds 9 bytes here (3 + 6), so 2 lies inside it but is neither the start nor the
  // end, and is refused.
  EXPECT_EQ(ThrownNumber([&] { s.SetPosition(2); }), err::kInvalidProcedureCall);
}

TEST(Stream, Errors) {
  TempFolder dir;
  Stream s;
  EXPECT_EQ(ThrownNumber([&] { s.WriteText("x"); }), err::kOperationOnClosed);
  s.Open();
  EXPECT_EQ(ThrownNumber([&] { s.SetCharset("no-such-charset"); }), err::kTypeMismatch);
  s.SetCharset("utf-8");
  s.WriteText("x");
  EXPECT_EQ(ThrownNumber(
                [&] { s.SaveToFile(dir.Path("missing/mytv/playlist.xml"), SaveOptions::kCreateOverwrite); }),
            err::kPathNotFound);
  // The failed save neither created the missing folders nor left a partial file.
  EXPECT_EQ(dir.Listing(""), "");
  s.Close();
  EXPECT_EQ(ThrownNumber([&] { s.SaveToFile(dir.Path("a.xml"), SaveOptions::kCreateOverwrite); }),
            err::kOperationOnClosed);
}

TEST(Stream, PageScriptNames) {
  TempFolder dir;
  Stream s;
  Args none;
  s.Invoke("open", none);
  s.SetProperty("Charset", Variant("utf-8"));
  s.SetProperty("position", s.GetProperty("Size"));
  Args text{Variant("<rss/>")};
  s.Invoke("WriteText", text);
  // 3 bytes of mark plus the 6 of "<rss/>". The name is spelled "Size" above and "size" here,
  // since member names ignore case.
  EXPECT_EQ(s.GetProperty("size").ToLong(), 9);
  EXPECT_EQ(s.GetProperty("Charset").ToText(), "utf-8");
  Args save{Variant(dir.Path("p.xml")), Variant(int32_t{2})};
  s.Invoke("SaveToFile", save);
  s.Invoke("Close", none);
  EXPECT_EQ(dir.Get("p.xml"), kBom + "<rss/>");
}

}  // namespace
}  // namespace velmora
