// Files sent as multipart/form-data over real HTTP: fields and files reach the page, a malformed
// body is refused with 400, a body above max_body_bytes with 413, and velmora.Upload stores a
// member's picture in its own folder only, under the server's name.
#include <string>

#include "platform/code_page.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Posts multipart bodies put together by hand, so that the tests control every byte, including
// broken ones. A body is a run of Field and FilePart results closed by End, and Type gives the
// matching header; all four share this boundary. One test prints what a page sees of the parts and
// sends bodies that must be refused. The other logs in, fetches a token and stores pictures, which
// needs that order because the cookie and the token go into the posts.
constexpr char kBoundary[] = "----velmoraTestBoundary7MA4YWxk";
// The length is passed because the bytes include NULs; built from the bare literal, the string
// would end at the first one. The page reports the same 33 as the file's Size.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33);

std::string Field(const std::string& name, const std::string& value) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
         "\r\n";
}
// The file name goes in unescaped, which lets tests send paths and a NUL. The declared type is
// image/png whatever the bytes are.
std::string FilePart(const std::string& name, const std::string& file_name, const std::string& bytes) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
         file_name + "\"\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n";
}
// The two dashes after the boundary mark the end of the body; leaving this part out makes the "no
// closing delimiter" case.
std::string End() { return std::string("--") + kBoundary + "--\r\n"; }
std::string Type() { return std::string("multipart/form-data; boundary=") + kBoundary; }

class HttpUpload : public DemoServer {
 protected:
  // The limit is 65536 bytes: the 70 * 1024 = 71680 byte picture exceeds it, while the 5000 byte
  // head stays below and so gets 400, not 413.
  void Configure(Installation& installation) override { installation.max_body_bytes = 64 * 1024; }
};

TEST_F(HttpUpload, FieldsAndFilesReachThePage) {
  WritePage("t/files.asp",
            "<%@ LANGUAGE=\"JScript\" CODEPAGE=65001 %><%= Request.Form(\"title\") %>|<%= Request.Files.Count %>|"
            "<% var f = Request.Files(\"picture\"); %><%= f.FileName %>|<%= f.Size %>|<%= f.ContentType %>|"
            "<%= Request.Files(\"none\") === null %>");
  // The client sends a path, but the page sees only its last part: "../../a.png" arrives as
  // "a.png".
  auto ok = Client().Post("/t/files.asp", Field("title", "玫瑰") + FilePart("picture", "../../a.png", kPng) + End(),
                          Type().c_str());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << Log();
  EXPECT_EQ(ok->body, "玫瑰|1|a.png|33|image/png|True");

  // The body is a std::string, not a char pointer, so that the NUL in the six-byte name "a\0.asp"
  // reaches the server.
  const struct {
    const char* what;
    std::string body;
    int status;
  } refused[] = {
      {"no closing delimiter", Field("title", "x"), 400},
      {"a NUL in the file name", FilePart("picture", std::string("a\0.asp", 6), kPng) + End(), 400},
      {"a head of 5000 bytes", std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\nX: " +
                                   std::string(5000, 'x') + "\r\n\r\n1\r\n" + End(), 400},
      {"a body above max_body_bytes", FilePart("picture", "big.png", std::string(70 * 1024, 'x')) + End(), 413},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    auto res = Client().Post("/t/files.asp", c.body, Type().c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
}

TEST_F(HttpUpload, AMemberStoresAPictureInItsOwnFolder) {
  // Save returns an empty string on success and a message otherwise. On GET the same page hands
  // out the token field the posts need.
  WritePage("t/upload.asp",
            "<%@ LANGUAGE=\"JScript\" CODEPAGE=65001 %><% var up = Server.CreateObject(\"velmora.Upload\");"
            " if (Request.ServerVariables(\"REQUEST_METHOD\") == \"POST\") {"
            " var m = up.Save(\"picture\", \"picture\"); Response.Write(m === \"\" ? \"stored \" + up.Address : m); }"
            " else Response.Write(Server.CreateObject(\"velmora.RequestToken\").Field()); %>");
  auto login = Client().Post("/Login.asp", "username=anna&password=anna123", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  const std::string cookie = SessionCookieOf(login);
  auto form = Client().Get("/t/upload.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(form);
  const std::string token = TokenIn(form->body);
  ASSERT_FALSE(token.empty());

  auto post = [&](const std::string& extra, const std::string& file_name, const std::string& bytes) {
    return Client().Post("/t/upload.asp", {{"Cookie", cookie}},
                         Field("csrf_token", token) + extra + FilePart("picture", file_name, bytes) + End(), Type().c_str());
  };
  // The name sent climbs out of the folder and ends in .asp; neither may show in the result, which
  // must lie under anna's upfile folder and be served as image/png.
  auto stored = post("", "..\\..\\index.asp", kPng);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->body.rfind("stored /Home/anna/upfile/", 0), 0u) << CodePage::FromName("GB2312").Decode(stored->body) << Log();
  // "stored " is 7 characters long, so what remains is the address with its leading slash.
  std::string address = stored->body.substr(7);
  while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
  // The slash has to go first: joining an absolute path with / would drop www() and look at the
  // root of the file system.
  EXPECT_EQ(ReadAll(www() / address.substr(1)), kPng);
  auto served = Client().Get(address);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");

  // The name and the declared type both say PNG, so only a look at the content can refuse this
  // one.
  auto script = post("", "a.png", "<% Response.Write(1) %>");
  ASSERT_TRUE(script);
  EXPECT_NE(CodePage::FromName("GB2312").Decode(script->body).find("JPEG、PNG、GIF"), std::string::npos);

  // Another member's site: refused through the error page, nothing stored there.
  auto other = post(Field("m_id", "5"), "a.png", kPng);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 302);
  EXPECT_EQ(other->get_header_value("Location").rfind("error.asp?msg=", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(www() / "Home" / "bob" / "upfile"));

  // Without the token nothing is stored.
  auto no_token = Client().Post("/t/upload.asp", {{"Cookie", cookie}}, FilePart("picture", "a.png", kPng) + End(),
                                Type().c_str());
  // The cookie and the picture bytes are the ones accepted above; only the token is absent.
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 302);
}

}  // namespace
}  // namespace velmora::testing
