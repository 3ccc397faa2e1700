/*
 * Exercises the mobile page framework from its text helpers up to whole requests. The table tests
 * call ToCharRefs and EscapeForMarkup directly; the rest send requests through Fetch and compare
 * the markup, headers, application state and visit counter left behind. Two small probe pages
 * stand in where a real page would hide the behaviour under test. The fixture's counter starts at
 * 41, so a served main page shows 42, and a counter still at 41 proves that a request stopped
 * before counting. Many tests run in both XHTML and WML, because title, escaping and picture
 * differ between them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/page_context.h"
#include "tests/wap/wap_fixture.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_component.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap_test {
namespace {

// Test pages: one that sets its title twice, one that never sets it.
class TitleTwice : public wap::WapPageComponent {
 public:
  TitleTwice() : WapPageComponent("TitleTwice") {}

 protected:
  // The second title must have no effect, and the one paragraph gives BodyOf a known text to find
  // between head and footer.
  void BuildPage() override {
    wap::SetPageTitle("First");
    wap::SetPageTitle("Second");
    wap::PageBuffer() += "<p>x</p>";
  }
};

// Leaves the title alone so that the untouched placeholder can be seen; the home link is its whole
// body, which shows how request values are carried into links.
class Untitled : public wap::WapPageComponent {
 public:
  Untitled() : WapPageComponent("Untitled") {}

 protected:
  void BuildPage() override { wap::AppendHomeLink(); }
};

void RegisterProbes(ClassTable* table) {
  table->Add<TitleTwice>("TitleTwice");
  table->Add<Untitled>("Untitled");
}

class WapFrameworkTest : public WapSiteTest {
 protected:
  void SetUp() override {
    WapSiteTest::SetUp();
    // The library name becomes the ProgID prefix. "probe.TitleTwice" holds a dot, so Fetch passes
    // it to CreateObject as it stands instead of putting "wap." in front.
    inst_.registry().AddLibrary("probe", &RegisterProbes);
  }
};

// Expected values count code points, not bytes or UTF-16 units: the three UTF-8 bytes of U+9996
// give one reference, and so do the four of U+1F600.
TEST(ToCharRefs, WritesEveryCharacterAsOneHexReference) {
  // The literals are split after \x01 and \xFF because a hex escape takes every hex digit that
  // follows: "\x01b" would be the single character 0x1B. The control character row passes a length
  // of 5 and adds its NUL as a separate string, since a plain literal would end at the NUL.
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "A1", "&#x41;&#x31;"},
      {"latin small e acute", "\u00E9", "&#xE9;"},
      {"home page", "首页", "&#x9996;&#x9875;"},
      {"upper half of the 16-bit range", "\uFF01\uE000", "&#xFF01;&#xE000;"},
      {"outside the BMP: one reference, never two surrogates", "\U0001F600", "&#x1F600;"},
      {"mixed", "a\U00020000b", "&#x61;&#x20000;&#x62;"},
      {"last code point", "\U0010FFFD", "&#x10FFFD;"},
      {"markup characters", "<&\"$", "&#x3C;&#x26;&#x22;&#x24;"},
      {"tab, line feed and carriage return stay", "a\tb\nc\r", "&#x61;&#x9;&#x62;&#xA;&#x63;&#xD;"},
      {"control characters XML forbids are left out", std::string("a\x01" "b\x1F\x7F", 5) + std::string(1, '\0'),
       "&#x61;&#x62;&#x7F;"},
      {"the two non-characters U+FFFE and U+FFFF are left out", "x\uFFFE\uFFFFy", "&#x78;&#x79;"},
      {"malformed UTF-8 as U+FFFD", "a\xFF" "b", "&#x61;&#xFFFD;&#x62;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wap::ToCharRefs(c.text), c.expected);
  }
}

TEST(ToCharRefs, TakesValuesInTheirTextForm) {
  EXPECT_EQ(wap::ToCharRefs(Variant(int32_t{42})), "&#x34;&#x32;");
  // A date goes through its text form first, here 2024-01-02, so ten characters come out and
  // &#x2D; is the hyphen.
  EXPECT_EQ(wap::ToCharRefs(Variant(DateTime::FromCivil(2024, 1, 2))),
            "&#x32;&#x30;&#x32;&#x34;&#x2D;&#x30;&#x31;&#x2D;&#x30;&#x32;");
  EXPECT_EQ(wap::ToCharRefs(Variant::Null()), "");
}

// The dollar sign depends on the markup: WML reads $(x) as a variable, so it is doubled there and
// left single in XHTML.
TEST(EscapeForMarkup, LeavesOrdinaryValuesAlone) {
  struct Case {
    const char* text;
    bool wml;
    const char* expected;
  } cases[] = {
      {"anna", false, "anna"},
      {"12", true, "12"},
      {"a_b-c.d", true, "a_b-c.d"},
      {"<script>", false, "&lt;script&gt;"},
      {"a\"b'c&d", false, "a&quot;b&#39;c&amp;d"},
      {"$(x)", true, "$$(x)"},
      {"$(x)", false, "$(x)"},
      // Characters XML forbids are left out; the rest of the text stays as it is.
      {"a\x01" "b", false, "ab"},
      {"a\x1B[0m\x08", true, "a[0m"},
      {"tab\there\r\n", false, "tab\there\r\n"},
      {"\xC3\x84\xF0\x9F\x98\x80", false, "\xC3\x84\xF0\x9F\x98\x80"},  // Ä and an emoji stay
      {"\xEF\xBF\xBE", false, ""},                                                    // U+FFFE
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},                                     // not UTF-8: U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wap::EscapeForMarkup(c.text, c.wml), c.expected);
  }
}

// WML is chosen only when the header names the WML type without also naming an XHTML or HTML type.
// An unrelated type such as image/png, or no header at all, gives XHTML, and the type name is
// matched without regard to case.
TEST_F(WapFrameworkTest, AcceptHeaderChoosesTheMarkup) {
  struct Case {
    const char* accept;  // "" sends no header
    bool wml;
  } cases[] = {
      {"text/vnd.wap.wml, image/vnd.wap.wbmp", true},
      {"TEXT/VND.WAP.WML", true},
      {"application/vnd.wap.xhtml+xml, text/vnd.wap.wml", false},
      {"text/html, text/vnd.wap.wml", false},
      {"text/html", false},
      {"image/png", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    Visit v = Fetch("main", Anna(), c.accept);
    ASSERT_FALSE(v.failed) << v.error;
    EXPECT_EQ(v.content_type, c.wml ? "text/vnd.wap.wml" : "text/html");
    EXPECT_EQ(v.charset, "utf-8");
    EXPECT_EQ(v.body.find("<!DOCTYPE wml") != std::string::npos, c.wml);
  }
}

// Compares the whole text, so a changed line ending or indent fails here as well. The 42 is the
// fixture's counter of 41 plus this visit.
TEST_F(WapFrameworkTest, XhtmlPageIsWrittenWhole) {
  Visit v = Fetch("main", Anna());
  EXPECT_EQ(v.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" "
            "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n"
            "\r\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
            "  <head>\r\n"
            "    <title>首页</title>\r\n"
            "    <link href=\"/waphome/anna/style.css\" rel=\"stylesheet\" type=\"text/css\"/>\r\n"
            "    <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>\r\n"
            "  </head>\r\n"
            "\r\n"
            "  <body>\r\n"
            "<p>访问量：42</p>"
            "  </body>\r\n"
            "</html>\r\n");
}

// The "WAP 1" paragraph and the closing tags are the footer that BodyOf looks for in WML; a change
// to them has to be made in the fixture too.
TEST_F(WapFrameworkTest, WmlPageIsWrittenWhole) {
  Visit v = Fetch("main", Anna(), kWmlAccept);
  EXPECT_EQ(
      v.body,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
      "<wml>\r\n"
      "<head>\r\n"
      "<meta http-equiv=\"Cache-Control\" content=\"max-age=0\" forua=\"true\"/>\r\n"
      "<meta http-equiv=\"content-type\" content=\"text/vnd.wap.wml;charset=UTF-8\"/>\r\n"
      "</head>\r\n"
      "<card id=\"card1\" title=\"首页\">\r\n"
      "<p>访问量：42</p>"
      "<p>WAP 1</p>\r\n"
      "  </card>\r\n"
      "</wml>\r\n");
}

TEST_F(WapFrameworkTest, PageStartSetsNoCacheHeaders) {
  RawRequest raw;
  raw.path = "/wap/index.asp";
  raw.query = Anna();
  // Builds the page by hand instead of calling Fetch, because Fetch ends the page before returning
  // and the state ahead of End must be seen here.
  auto page = inst_.host().BeginPage(raw, session_, CodePage::Utf8());
  page->CreateObject("wap.main");
  const Response& r = page->response();
  EXPECT_EQ(r.Expires(), 0);
  ASSERT_TRUE(r.ExpiresAbsolute().has_value());
  EXPECT_LT(*r.ExpiresAbsolute(), DateTime::Now());
  EXPECT_EQ(r.CacheControl(), "no-cache, private") << "both directives in the one header";
  EXPECT_EQ(r.Headers(), (std::vector<std::pair<std::string, std::string>>{{"pragma", "no-cache"}}));
  // Output is collected in the page buffer until the end, which is what lets a failing page send
  // nothing at all.
  EXPECT_EQ(r.Body(), "") << "nothing reaches the response before the page end";
  page->End();
  EXPECT_NE(r.Body(), "");
}

TEST_F(WapFrameworkTest, TitleIsSetOnce) {
  for (const char* accept : {kXhtmlAccept, kWmlAccept}) {
    SCOPED_TRACE(accept);
    Visit v = Fetch("probe.TitleTwice", Anna(), accept);
    EXPECT_EQ(TitleOf(v.body), "First");
    EXPECT_EQ(BodyOf(v.body), "<p>x</p>");
  }
}

TEST_F(WapFrameworkTest, PageWithoutTitleKeepsThePlaceholder) {
  Visit xhtml = Fetch("probe.Untitled", Anna());
  EXPECT_NE(xhtml.body.find("    <title></title>\r\n"), std::string::npos);
  Visit wml = Fetch("probe.Untitled", Anna(), kWmlAccept);
  // In WML the unset title stays visible as the raw $$card_title$$ marker, while XHTML shows an
  // empty title element.
  EXPECT_NE(wml.body.find("<card id=\"card1\" title=\"$$card_title$$\">\r\n"), std::string::npos);
  EXPECT_EQ(BodyOf(wml.body),
            std::string("<p><a href=\"/wap/index.asp?") + kAnnaParams + "&amp;\">首页</a></p>\r\n");
}

// Absent values become empty text but their places stay: the style sheet path keeps both slashes,
// and the link keeps "username=" and "siteid=" with nothing after them.
TEST_F(WapFrameworkTest, AbsentNameAndSiteKeepTheirSeparators) {
  Visit v = Fetch("probe.Untitled", "userid=3");
  EXPECT_NE(v.body.find("<link href=\"/waphome//style.css\""), std::string::npos);
  EXPECT_EQ(BodyOf(v.body),
            "<p><a href=\"/wap/index.asp?userid=3&amp;username=&amp;siteid=&amp;\">首页</a></p>\r\n");
}

TEST_F(WapFrameworkTest, ReflectedRequestValuesAreEscapedForTheMarkup) {
  // The user name decodes to "><script>, which would close the href attribute and open a tag if it
  // were written as received. It is checked in both places where it appears, the style sheet path
  // and the home link.
  Visit xhtml = Fetch("probe.Untitled", "userid=3&username=%22%3E%3Cscript%3E&siteid=a'b");
  ASSERT_FALSE(xhtml.failed) << xhtml.error;
  EXPECT_EQ(xhtml.body.find("<script>"), std::string::npos);
  EXPECT_NE(xhtml.body.find("<link href=\"/waphome/&quot;&gt;&lt;script&gt;/style.css\""), std::string::npos);
  EXPECT_NE(xhtml.body.find("username=&quot;&gt;&lt;script&gt;&amp;siteid=a&#39;b&amp;\""),
            std::string::npos);

  // Unescaped, a WML browser would replace $(card) with the value of its variable "card".
  Visit wml = Fetch("probe.Untitled", "userid=3&username=anna&siteid=$(card)", kWmlAccept);
  EXPECT_NE(wml.body.find("siteid=$$(card)&amp;\""), std::string::npos);
}

TEST_F(WapFrameworkTest, PreviewPictureHeadsEveryPageOfItsMember) {
  // The fixture stores 0 here, which is why the other tests see pages without the picture.
  inst_.db().Execute("update wap_setting set showtempletepic=1 where userid=3");
  Visit xhtml = Fetch("probe.TitleTwice", Anna());
  EXPECT_NE(xhtml.body.find("  <body>\r\n     <img src=\"http://wap.example.com/waphome/anna/Demo.jpg\" "
                            "alt=\"Demo\"/><br/><p>x</p>"),
            std::string::npos);
  // The WML page wraps the picture in a paragraph of its own, whereas XHTML follows it with a line
  // break.
  Visit wml = Fetch("probe.TitleTwice", Anna(), kWmlAccept);
  EXPECT_NE(wml.body.find("title=\"First\">\r\n<p><img src=\"http://wap.example.com/waphome/anna/Demo.jpg\" "
                          "alt=\"Demo\"/></p><p>x</p>"),
            std::string::npos);

  // Without a domain the address is a root-relative path, whatever host the request named.
  inst_.host().application().Set("domain", Variant(""));
  Visit local = Fetch("probe.TitleTwice", Anna());
  EXPECT_NE(local.body.find("<img src=\"/waphome/anna/Demo.jpg\""), std::string::npos);

  Visit other = Fetch("probe.TitleTwice", "userid=4&username=bert");
  EXPECT_EQ(other.body.find("Demo.jpg"), std::string::npos) << "bert has no settings row";
}

TEST_F(WapFrameworkTest, SettingsAreReadOnceIntoApplicationState) {
  ASSERT_FALSE(Fetch("main", Anna()).failed);
  Application& app = inst_.host().application();
  EXPECT_EQ(app.Get("strDBName").ToText(), inst_.db_name());
  EXPECT_EQ(app.Get("strDBServer").ToText(), inst_.db_server());
  EXPECT_EQ(app.Get("strDBUser").ToText(), inst_.db_login());
  EXPECT_EQ(app.Get("strDBPwd").ToText(), inst_.db_login_password());
  EXPECT_EQ(app.Get("Const_ScriptFileSystem").ToText(), "Scripting.FileSystemObject");

  // Later requests read no file.
  std::filesystem::remove(inst_.web_root() / "conn.asp");
  std::filesystem::remove(inst_.web_root() / "inc" / "fso.asp");
  // The counter goes from 41 to 42 on the first request and to 43 on this one, so the page really
  // reached the database with the cached login values.
  Visit cached = Fetch("main", Anna());
  EXPECT_FALSE(cached.failed) << cached.error;
  EXPECT_NE(cached.body.find("<p>访问量：43</p>"), std::string::npos);

  // An emptied cache reads conn.asp again, and its absence fails the page without output.
  app.Set("strDBName", Variant(""));
  // An empty strDBName counts as not loaded, which sends the request back to the removed file.
  Visit reread = Fetch("main", Anna());
  EXPECT_TRUE(reread.failed);
  EXPECT_EQ(reread.body, "");
}

// The connection values are stored before inc/fso.asp is read, so they survive its failure. The
// next request finds strDBName filled, reads neither file again and succeeds, with
// Const_ScriptFileSystem still empty.
TEST_F(WapFrameworkTest, MissingFsoFileFailsTheFirstPageButKeepsTheSettings) {
  std::filesystem::remove(inst_.web_root() / "inc" / "fso.asp");
  EXPECT_TRUE(Fetch("main", Anna()).failed);
  EXPECT_EQ(inst_.host().application().Get("strDBName").ToText(), inst_.db_name());
  Visit next = Fetch("main", Anna());
  EXPECT_FALSE(next.failed) << next.error;
  EXPECT_EQ(inst_.host().application().Get("Const_ScriptFileSystem").TextOrEmpty(), "");
}

// A refused login is reported as page text and not as an error: failed stays false, the message is
// the entire body without any document head, and the counter is untouched.
TEST_F(WapFrameworkTest, RefusedDatabaseLoginWritesOnlyTheMessage) {
  inst_.WriteFile("conn.asp",
                  "Const strSQLServer=\"sqlite\"\r\nConst strSQLDataBase=\"velmora\"\r\n"
                  "Const strSQLUser=\"velmora\"\r\nConst strSQLPassword=\"wrong\"\r\n");
  Visit v = Fetch("main", Anna());
  EXPECT_FALSE(v.failed);
  EXPECT_EQ(v.body, "OpenDB():Login failed for user 'velmora'.");
  EXPECT_EQ(inst_.db().Scalar("select counter from wap_setting where userid=3").ToLong(), 41);
}

// The word "select" in a parameter ends the request quietly: no error, no output, and no visit
// counted.
TEST_F(WapFrameworkTest, KeywordFilterEndsThePageWithNothingSent) {
  Visit v = Fetch("main", Anna("&parentid=select"));
  EXPECT_FALSE(v.failed);
  EXPECT_EQ(v.body, "");
  EXPECT_EQ(inst_.db().Scalar("select counter from wap_setting where userid=3").ToLong(), 41);
}

TEST_F(WapFrameworkTest, MemberIdThatIsNotANumberFailsThePage) {
  // Covers absent, empty, non-numeric, fractional, exponent and trailing-letter forms. 2147483648
  // is one more than the largest signed 32-bit integer, so it must be refused and not wrapped to a
  // negative id.
  for (const char* query : {"username=anna", "userid=&username=anna", "userid=abc", "userid=2147483648",
                            "userid=3.4", "userid=2.5", "userid=1e3", "userid=3x"}) {
    SCOPED_TRACE(query);
    Visit v = Fetch("main", query);
    EXPECT_TRUE(v.failed);
    EXPECT_NE(v.error.find("userid"), std::string::npos) << v.error;
    EXPECT_EQ(v.body, "");
  }
}

TEST_F(WapFrameworkTest, PageEndAfterReleasedRecordsetClosesTheConnection) {
  Visit v = Fetch("main", Anna());  // main closes and releases the shared recordset itself
  EXPECT_FALSE(v.failed);
  // Page end has to cope with a recordset that is already gone and still drop the connection,
  // leaving the current page's state cleared.
  EXPECT_EQ(CurrentPage().connection, nullptr);
  EXPECT_EQ(CurrentPage().recordset, nullptr);
  EXPECT_FALSE(CurrentPage().started());
}

}  // namespace
}  // namespace velmora::wap_test
