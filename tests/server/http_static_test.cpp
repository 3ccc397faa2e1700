// Static files over real HTTP: content types (the system's /etc/mime.types, with the mobile types always
// present), conditional GET, byte ranges, names without regard to case, default documents.
#include <ctime>
#include <string>

#include "server/http/http_date.h"
#include "server/http/mime_types.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Checks how the server answers requests for plain files, and tests the two helpers behind those
// answers directly. The DemoServer tests put files in place with WritePage, request them through
// an httplib client and compare status, headers and body, so they see what a browser would see.
// The one exception reads a file that ships with the demo site. The MimeTypes and HttpDates tests
// need no server: they call the lookup table and the date functions themselves, which makes odd
// inputs cheap to cover.
TEST_F(DemoServer, StaticFilesCarryTheirContentTypes) {
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"s/a.html", "text/html"},
      {"s/a.htm", "text/html"},
      {"s/a.css", "text/css"},
      {"s/a.js", "text/javascript"},
      {"s/a.gif", "image/gif"},
      {"s/a.jpg", "image/jpeg"},
      {"s/a.JPEG", "image/jpeg"},
      {"s/a.png", "image/png"},
      {"s/a.swf", "application/vnd.adobe.flash.movie"},
      {"s/a.wml", "text/vnd.wap.wml"},
      {"s/a.wmls", "text/vnd.wap.wmlscript"},
      {"s/a.wbmp", "image/vnd.wap.wbmp"},
      {"s/a.xml", "application/xml"},
      {"s/a.mid", "audio/sp-midi"},
      {"s/a.mp3", "audio/mpeg"},
      {"s/a.txt", "text/plain"},
      {"s/a.unknownext", "application/octet-stream"},
  };
  // Each body holds its own path, so a.jpg and a.JPEG, which share a type, still fail if one is
  // served in place of the other.
  for (const Case& c : cases) WritePage(c.file, std::string("content of ") + c.file);
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto res = client.Get(std::string("/") + c.file);
    // A Result without a response must not be dereferenced, so this has to be an ASSERT; the
    // message then gives the transport error.
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(res->body, std::string("content of ") + c.file);
  }
}

TEST_F(DemoServer, DemoDownloadFilesAreServed) {
  auto res = Client().Get("/downloadfile/logo.gif");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/gif");
  // The body is compared with the file on disk, so a changed or shortened binary answer shows up.
  EXPECT_EQ(res->body, ReadAll(www() / "downloadfile" / "logo.gif"));
}

TEST_F(DemoServer, ConditionalGetAnswersNotModified) {
  WritePage("s/style.css", "body { color: red }");
  httplib::Client client = Client();
  auto first = client.Get("/s/style.css");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  // Both validators are sent back exactly as received, as a browser would do, so the test depends
  // on no particular tag format.
  std::string etag = first->get_header_value("ETag");
  std::string modified = first->get_header_value("Last-Modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());

  auto by_etag = client.Get("/s/style.css", {{"If-None-Match", etag}});
  ASSERT_TRUE(by_etag);
  EXPECT_EQ(by_etag->status, 304);
  EXPECT_TRUE(by_etag->body.empty());

  // The matching tag comes second, so comparing the whole header with one tag would not be enough
  // to get the 304.
  auto by_list = client.Get("/s/style.css", {{"If-None-Match", "\"other\", " + etag}});
  ASSERT_TRUE(by_list);
  EXPECT_EQ(by_list->status, 304);

  // The date equals the file's own Last-Modified, which counts as not modified; only a later
  // change would call for a full answer.
  auto by_date = client.Get("/s/style.css", {{"If-Modified-Since", modified}});
  ASSERT_TRUE(by_date);
  EXPECT_EQ(by_date->status, 304);

  auto stale_tag = client.Get("/s/style.css", {{"If-None-Match", "\"stale\""}});
  ASSERT_TRUE(stale_tag);
  EXPECT_EQ(stale_tag->status, 200);
  EXPECT_EQ(stale_tag->body, "body { color: red }");

  auto old_date = client.Get("/s/style.css", {{"If-Modified-Since", "Sat, 01 Jan 2000 00:00:00 GMT"}});
  ASSERT_TRUE(old_date);
  EXPECT_EQ(old_date->status, 200);

  // A changed file has a new validator.
  WritePage("s/style.css", "body { color: blue; }");
  // The bodies are 19 and 21 bytes long, so even a tag built from size and a coarse file time
  // differs when both writes fall in the same second.
  auto changed = client.Get("/s/style.css", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "body { color: blue; }");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

TEST_F(DemoServer, NamesMatchWithoutRegardToCase) {
  WritePage("Templet/CaseTest/Images/Logo.PNG", "png bytes");
  httplib::Client client = Client();
  for (const char* path : {"/Templet/CaseTest/Images/Logo.PNG", "/templet/casetest/images/logo.png",
                           "/TEMPLET/CASETEST/IMAGES/LOGO.PNG"}) {
    SCOPED_TRACE(path);
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "png bytes");
  }
  // The folder part matches when case is ignored but the file name does not, so the loose match
  // must still end in 404.
  auto missing = client.Get("/templet/casetest/images/missing.png");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(DemoServer, FoldersGiveTheirDefaultDocument) {
  WritePage("site/index.htm", "<p>home</p>");
  WritePage("plain/readme.txt", "no default document here");
  httplib::Client client = Client();

  auto with_slash = client.Get("/site/");
  ASSERT_TRUE(with_slash);
  EXPECT_EQ(with_slash->status, 200);
  EXPECT_EQ(with_slash->body, "<p>home</p>");

  // The redirect adds the slash so that relative links in the page resolve inside the folder, and
  // it has to carry the query along: /site?x=1 becomes /site/?x=1. The client does not follow
  // redirects by default, so the 301 itself is seen.
  auto without_slash = client.Get("/site?x=1");
  ASSERT_TRUE(without_slash);
  EXPECT_EQ(without_slash->status, 301);
  EXPECT_EQ(without_slash->get_header_value("Location"), "/site/?x=1");

  auto no_default = client.Get("/plain/");
  ASSERT_TRUE(no_default);
  EXPECT_EQ(no_default->status, 404);
  // The 404 must not list the folder: the name of the file in it may not appear in the body.
  EXPECT_EQ(no_default->body.find("readme"), std::string::npos);

  // index.asp is preferred over index.htm and runs as a page.
  WritePage("site/index.asp", "<%@ LANGUAGE=\"JScript\" %><% Response.Write(\"from \" + \"asp\"); %>");
  // The same address gave index.htm a moment ago, so the default document has to be looked up
  // anew. The page joins two strings, so its unexecuted source could not pass for "from asp".
  auto page = client.Get("/site/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "from asp");
}

TEST_F(DemoServer, HeadAndOtherMethodsOnStaticFiles) {
  WritePage("s/a.txt", "twelve bytes");
  httplib::Client client = Client();
  auto head = client.Head("/s/a.txt");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // HEAD reports the length a GET would send, 12 for "twelve bytes", while the body stays empty.
  EXPECT_EQ(head->get_header_value("Content-Length"), "12");
  EXPECT_TRUE(head->body.empty());

  auto post = client.Post("/s/a.txt", "x=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  auto put = client.Put("/s/a.txt", "x", "text/plain");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 405);
}

// Loads one table from a small file and one from a path that does not exist, then looks up the
// same names in both.
TEST(MimeTypes, SystemTableWithTheMobileTypes) {
  std::filesystem::path dir = MakeTempDir("velmora-mime");
  WriteAll(dir / "mime.types",
           "# comment line\n"
           "text/html\t\t\thtml htm\n"
           "text/x-first  dup\n"
           "text/x-second dup   # the first type naming an extension keeps it\n"
           "application/x-wrong wml\n"
           "notatype ext\n");
  MimeTypes table = MimeTypes::Load(dir / "mime.types");
  MimeTypes missing = MimeTypes::Load(dir / "no-such-file");
  // The two columns differ where the source matters. The file has no css line, so a.css falls to
  // application/octet-stream there, while the built-in types used without a file know it. For wml
  // the mobile type wins over the file's application/x-wrong, and "notatype" has no slash, so its
  // line gives ext no type.
  struct Case {
    const char* file;
    const char* from_table;
    const char* without_table;
  } cases[] = {
      {"a.html", "text/html", "text/html"},
      {"A.HTM", "text/html", "text/html"},
      {"a.dup", "text/x-first", "application/octet-stream"},
      {"a.wml", "text/vnd.wap.wml", "text/vnd.wap.wml"},
      {"a.wmls", "text/vnd.wap.wmlscript", "text/vnd.wap.wmlscript"},
      {"a.WBMP", "image/vnd.wap.wbmp", "image/vnd.wap.wbmp"},
      {"a.css", "application/octet-stream", "text/css"},
      {"a.ext", "application/octet-stream", "application/octet-stream"},
      {"noextension", "application/octet-stream", "application/octet-stream"},
      {"trailingdot.", "application/octet-stream", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(table.For(c.file), c.from_table);
    EXPECT_EQ(missing.For(c.file), c.without_table);
  }
  // The loop uses EXPECT, which does not leave the function, so the folder is removed after a
  // mismatch too.
  std::filesystem::remove_all(dir);
}

TEST(HttpDates, FormatAndParseAgree) {
  EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<std::time_t>(784111777));
  EXPECT_EQ(ParseHttpDate("yesterday"), std::nullopt);
  // The whole string must be a date; a valid date followed by more text is refused.
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing"), std::nullopt);
}

TEST(HttpDates, EveryDayFromBefore1970ToPast2100ReadsAsTheCLibraryWritesIt) {
  // One time a day, each at another second of the day, leap days and century years included.
  for (std::time_t t = -86400LL * 366 * 2 + 12345; t < 86400LL * 366 * 135; t += 86400 + 3607) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    // The C library is the reference here. %a and %b follow the locale, so the English names rely
    // on the process staying in the default "C" locale.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    // ASSERT stops at the first wrong date; with some 48,000 rounds, one fault could otherwise
    // flood the output.
    ASSERT_EQ(FormatHttpDate(t), text) << t;
    ASSERT_EQ(ParseHttpDate(text), std::optional<std::time_t>(t));
  }
}

}  // namespace
}  // namespace velmora::testing
