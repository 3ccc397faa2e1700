// The multipart/form-data parser: a table of well-formed, truncated, oversized and hostile bodies,
// then the request built from such a body.
#include "platform/host/multipart_body.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/host/request.h"

namespace velmora {
namespace {

// Builds multipart/form-data bodies as text, parses them with MultipartBody::Parse and compares
// the fields and files found, or expects an Error. The header value here and the delimiters
// written by Part and Close must name the same boundary: a delimiter is two dashes and then the
// boundary, so the four dashes here become six in a body. The last tests take the boundary from a
// header with MultipartBoundary and send a whole body through Request::FromRaw.
constexpr char kType[] = "multipart/form-data; boundary=----vb7MA4YWxk";

// The line break written after the content belongs to the next delimiter, not to the value:
// content "1" must read back as "1". The arguments are views with a length, so a NUL inside a part
// is kept.
std::string Part(std::string_view head, std::string_view content) {
  return "------vb7MA4YWxk\r\n" + std::string(head) + "\r\n\r\n" + std::string(content) + "\r\n";
}
// The two dashes after the boundary end the body; the rows that leave this out expect a refusal.
std::string Close() { return "------vb7MA4YWxk--\r\n"; }

// A row with accepted false leaves fields and files empty, and they are not compared. The body is
// a std::string because some rows hold NUL bytes.
struct Case {
  const char* what;
  std::string body;
  bool accepted;
  std::string fields;  // "name=value;..." of the text fields
  std::string files;   // "field:file_name:size;..." of the files
};

// Joins the fields in the order the parser keeps them, so one comparison catches a missing, extra,
// renamed or reordered field.
std::string FieldsText(const MultipartBody& b) {
  std::string out;
  for (const auto& [n, v] : b.fields.fields()) out += n + "=" + v + ";";
  return out;
}
std::string FilesText(const MultipartBody& b) {
  std::string out;
  // The size stands in for the content: if the parser left the delimiter's line break on the 16
  // bytes of the picture, the text would say 18.
  for (const UploadedFile& f : b.files) out += f.field + ":" + f.file_name + ":" + std::to_string(f.bytes.size()) + ";";
  return out;
}

TEST(MultipartBodyTest, TableOfBodies) {
  // The length is given because the bytes contain NULs, at which a plain literal would end.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // Neither half may end the value: the first has the boundary without a line break before it, the
  // second a line break and dashes without the boundary.
  const std::string tricky = "a------vb7MA4YWxk\r\n--x";  // the boundary's text inside a line
  const std::vector<Case> cases = {
      {"two fields and a file", Part("Content-Disposition: form-data; name=\"title\"", "Rose") +
           Part("Content-Disposition: form-data; name=\"picture\"; filename=\"rose.png\"\r\nContent-Type: image/png", png) +
           Part("Content-Disposition: form-data; name=\"price\"", "12.50") + Close(),
       true, "title=Rose;price=12.50;", "picture:rose.png:16;"},
      {"an empty value and a file input left empty",
       Part("Content-Disposition: form-data; name=\"a\"", "") +
           Part("Content-Disposition: form-data; name=\"f\"; filename=\"\"\r\nContent-Type: application/octet-stream", "") +
           Close(),
       true, "a=;", ""},
      {"a preamble, unquoted name, epilogue", "ignored text\r\n" + Part("Content-Disposition: form-data; name=a", "1") +
           Close() + "epilogue",
       true, "a=1;", ""},
      {"the boundary text inside a value but not after a line break",
       Part("Content-Disposition: form-data; name=\"t\"", tricky) + Close(), true, "t=" + tricky + ";", ""},
      {"a delimiter with text after it inside a value",
       Part("Content-Disposition: form-data; name=\"t\"", "a\r\n------vb7MA4YWxk-not") + Close(), false, "", ""},
      {"a value that is the boundary after CR only",
       Part("Content-Disposition: form-data; name=\"t\"", "x\r------vb7MA4YWxk") + Close(), true,
       "t=x\r------vb7MA4YWxk;", ""},
      {"a file name with folder parts keeps only its last part",
       Part("Content-Disposition: form-data; name=\"f\"; filename=\"../../etc/passwd\"", "x") +
           Part("Content-Disposition: form-data; name=\"g\"; filename=\"C:\\Users\\anna\\rose.jpg\"", "y") + Close(),
       true, "", "f:passwd:1;g:rose.jpg:1;"},
      {"an escaped quote in a file name",
       Part("Content-Disposition: form-data; name=\"f\"; filename=\"a\\\"b.txt\"", "x") + Close(), true, "",
       "f:a\"b.txt:1;"},
      {"a file name that is only folders", Part("Content-Disposition: form-data; name=\"f\"; filename=\"../\"", "x") +
           Close(), true, "", ""},
      {"no closing delimiter", Part("Content-Disposition: form-data; name=\"a\"", "1"), false, "", ""},
      {"cut inside a part", "------vb7MA4YWxk\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nhal", false, "", ""},
      {"cut inside a head", "------vb7MA4YWxk\r\nContent-Disposition: form-da", false, "", ""},
      {"cut right after a delimiter", "------vb7MA4YWxk", false, "", ""},
      {"empty body", "", false, "", ""},
      {"another boundary", "--other\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--other--\r\n", false, "", ""},
      {"no Content-Disposition", Part("Content-Type: text/plain", "1") + Close(), false, "", ""},
      {"not form-data", Part("Content-Disposition: attachment; name=\"a\"", "1") + Close(), false, "", ""},
      {"no field name", Part("Content-Disposition: form-data; filename=\"a.txt\"", "1") + Close(), false, "", ""},
      {"two dispositions", Part("Content-Disposition: form-data; name=\"a\"\r\nContent-Disposition: form-data; name=\"b\"", "1") +
           Close(), false, "", ""},
      {"a parameter given twice", Part("Content-Disposition: form-data; name=\"a\"; name=\"b\"", "1") + Close(), false, "", ""},
      {"a head line without a colon", Part("Content-Disposition: form-data; name=\"a\"\r\nbogus", "1") + Close(), false,
       "", ""},
      {"a folded head line", Part("Content-Disposition: form-data;\r\n name=\"a\"", "1") + Close(), false, "", ""},
      {"an unclosed quote", Part("Content-Disposition: form-data; name=\"a", "1") + Close(), false, "", ""},
      {"a NUL in a file name", Part(std::string("Content-Disposition: form-data; name=\"f\"; filename=\"a\0.php\"", 57), "1") +
           Close(), false, "", ""},
      {"a line break escaped into a name",
       Part("Content-Disposition: form-data; name=\"a\x01\"", "1") + Close(), false, "", ""},
      {"a very long head", Part("Content-Disposition: form-data; name=\"a\"\r\nX-Filler: " + std::string(5000, 'x'), "1") +
           Close(), false, "", ""},
      {"a very long file name",
       Part("Content-Disposition: form-data; name=\"f\"; filename=\"" + std::string(300, 'a') + ".jpg\"", "1") + Close(),
       false, "", ""},
      {"a part without a head", "------vb7MA4YWxk\r\n\r\nvalue\r\n" + Close(), false, "", ""},
      {"text after a delimiter", "------vb7MA4YWxkjunk\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + Close(),
       false, "", ""},
      {"bytes invalid in the code page in a value", Part("Content-Disposition: form-data; name=\"a\"", "\xff\xff") + Close(),
       false, "", ""},
  };
  // The code page matters to the result: the row with the bytes \xff\xff is refused because they
  // are no character in it.
  const CodePage gb = CodePage::FromName("GB2312");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.accepted) {
      // Catching the Error here reports the parser's own description under the row's label and
      // lets the remaining rows run.
      try {
        MultipartBody b = MultipartBody::Parse(c.body, kType, gb);
        EXPECT_EQ(FieldsText(b), c.fields);
        EXPECT_EQ(FilesText(b), c.files);
      } catch (const Error& e) {
        ADD_FAILURE() << "refused: " << e.description();
      }
    } else {
      try {
        MultipartBody::Parse(c.body, kType, gb);
        // Reached only when Parse returned without throwing for a body it had to refuse.
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        // Every kind of refusal in the table, from a cut body to an unclosed quote, carries this
        // one number, so a caller can treat them alike.
        EXPECT_EQ(e.number(), err::kTypeMismatch);
      }
    }
  }
}

TEST(MultipartBodyTest, PartsBeyondTheLimitAreRefused) {
  std::string body;
  for (int i = 0; i < 101; ++i) body += Part("Content-Disposition: form-data; name=\"a\"", "1");
  // With its closing delimiter the body is well formed, which leaves the number of parts as the
  // only ground for refusal.
  body += Close();
  EXPECT_THROW(MultipartBody::Parse(body, kType, CodePage::Utf8()), Error);
  MultipartLimits more;
  more.max_parts = 101;
  // The limit is inclusive: 101 parts pass when max_parts is 101. All of them are named "a", so
  // the count also shows that repeated names stay separate entries.
  EXPECT_EQ(MultipartBody::Parse(body, kType, CodePage::Utf8(), more).fields.fields().size(), 101u);
}

TEST(MultipartBodyTest, NamesAndValuesComeFromThePageCodePage) {
  // "玫瑰.jpg" and "红" in GB18030, as a GB2312 page's form sends them.
  std::string body = Part("Content-Disposition: form-data; name=\"title\"", "\xba\xec") +
                     Part("Content-Disposition: form-data; name=\"p\"; filename=\"\xc3\xb5\xb9\xe5.jpg\"", "x") + Close();
  // The code page applies to the heads as well as the values: the file name is decoded from the
  // same bytes a GB2312 form sends.
  MultipartBody b = MultipartBody::Parse(body, kType, CodePage::FromName("GB2312"));
  // The field was sent as "title"; the lookup ignores case.
  EXPECT_EQ(b.fields.Item("TITLE"), "红");
  ASSERT_EQ(b.files.size(), 1u);
  EXPECT_EQ(b.files[0].file_name, "玫瑰.jpg");
}

TEST(MultipartBodyTest, Boundaries) {
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=abc"), "abc");
  // Quotes allow a space and a colon inside the boundary, and they are not part of the result.
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data; charset=gbk; boundary=\"a b:c\""), "a b:c");
  EXPECT_EQ(MultipartBoundary("multipart/form-data"), std::nullopt);
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary="), std::nullopt);
  // RFC 2046 allows a boundary of at most 70 characters; this one has 71.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" + std::string(71, 'a')), std::nullopt);
  // A boundary may contain a space but not end with one, even in quotes.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=\"ab \""), std::nullopt);
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=a\"b"), std::nullopt);
  // The boundary itself is fine here; the media type alone makes the answer empty.
  EXPECT_EQ(MultipartBoundary("multipart/mixed; boundary=abc"), std::nullopt);
}

TEST(MultipartBodyTest, RequestCarriesFieldsAndFiles) {
  RawRequest raw;
  raw.method = "POST";
  // The parser learns the boundary from this header, so it has to match the delimiters in the
  // body.
  raw.headers = {{"Content-Type", kType}};
  raw.body = Part("Content-Disposition: form-data; name=\"title\"", "Rose") +
             Part("Content-Disposition: form-data; name=\"Picture\"; filename=\"r.png\"\r\nContent-Type: image/png", "PNG") +
             Close();
  Request r = Request::FromRaw(raw, CodePage::Utf8());
  EXPECT_EQ(r.Form().Item("title"), "Rose");
  EXPECT_EQ(r.Item("title"), "Rose");
  // Sent as "Picture" and found as "picture". The assertion stops the test before the lines below
  // would dereference a null pointer.
  ASSERT_NE(r.File("picture"), nullptr);
  EXPECT_EQ(r.File("picture")->bytes, "PNG");
  EXPECT_EQ(r.File("picture")->sent_type, "image/png");
  // A text field is no file: asking for it as one gives nullptr, not an empty file.
  EXPECT_EQ(r.File("title"), nullptr);

  // Four bytes are exactly the final dashes and line break, so the body now stops right after a
  // boundary. Both parts before it are complete, yet the request is refused as a whole instead of
  // being built from them.
  raw.body.resize(raw.body.size() - 4);  // truncated
  EXPECT_THROW(Request::FromRaw(raw, CodePage::Utf8()), Error);
}

}  // namespace
}  // namespace velmora
