/*
 * Checks what a page gets from its host without a running web server: fields parsed from form
 * text, lookups in a request, virtual paths mapped to disk, components, stored state, settings and
 * redirects. The page tests register a recording component in a library, let an in-process host
 * begin a page from a raw request and create the component through that page. The recorder writes
 * to a vector reached through a global pointer, so the pointer must be set before a recorder is
 * created and the vector must outlive the page's end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/component/component_registry.h"
#include "platform/error.h"
#include "platform/host/in_process_host.h"
#include "platform/host/request.h"

namespace velmora {
namespace {

TEST(RequestFields, OrderRepeatsAndAbsence) {
  RequestFields q = RequestFields::ParseUrlEncoded("b=2&a=1&A=3&empty=&flag", CodePage::Utf8());
  EXPECT_EQ(q.RawText(), "b=2&a=1&A=3&empty=&flag");
  // a and A are one field, listed once under its first spelling and at its first position. Its
  // values join in order of arrival, giving "1, 3".
  EXPECT_EQ(q.Names(), (std::vector<std::string>{"b", "a", "empty", "flag"}));
  EXPECT_EQ(q.Item("a"), "1, 3");
  EXPECT_EQ(q.Item("EMPTY"), "");
  // A name without an equals sign is present with an empty value; only a name that was never sent
  // gives nullopt.
  EXPECT_EQ(q.Item("flag"), "");
  EXPECT_EQ(q.Item("missing"), std::nullopt);
}

TEST(RequestFields, DecodingInTheCodePage) {
  // "中文" in GB18030 is D6 D0 CE C4.
  RequestFields gb = RequestFields::ParseUrlEncoded("msg=%D6%D0%CE%C4+x", CodePage::FromName("GB2312"));
  // The four escaped bytes become two characters, held here as UTF-8, and the plus sign becomes a
  // space.
  EXPECT_EQ(gb.Item("msg"), "\xE4\xB8\xAD\xE6\x96\x87 x");
  // Three different failures: zz is not hexadecimal, %4 lacks its second digit, and %FF is a valid
  // escape whose byte cannot occur in UTF-8.
  EXPECT_THROW(RequestFields::ParseUrlEncoded("a=%zz", CodePage::Utf8()), Error);
  EXPECT_THROW(RequestFields::ParseUrlEncoded("a=%4", CodePage::Utf8()), Error);
  EXPECT_THROW(RequestFields::ParseUrlEncoded("a=%FF", CodePage::Utf8()), Error);
}

TEST(Request, CombinedLookupOrderAndServerVariables) {
  RawRequest raw;
  raw.method = "post";
  raw.path = "/admin/page.asp";
  raw.query = "id=q";
  // id is in both query and form, name in both form and cookie, so the results below reveal the
  // order: query, form, cookies, then server variables.
  raw.body = "id=f&name=f";
  raw.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                 {"Cookie", "name=c; other=c2"},
                 {"Accept", "text/vnd.wap.wml"},
                 {"Referer", "http://localhost/x.asp"}};
  raw.server_name = "localhost";
  Request r = Request::FromRaw(raw, CodePage::Utf8());
  EXPECT_EQ(r.Item("id"), "q");
  EXPECT_EQ(r.Item("name"), "f");
  EXPECT_EQ(r.Item("other"), "c2");
  // A request header is reached as HTTP_ plus its name, here Accept.
  EXPECT_EQ(r.Item("HTTP_ACCEPT"), "text/vnd.wap.wml");
  EXPECT_EQ(r.Item("nothing"), std::nullopt);
  EXPECT_EQ(r.ServerVariable("http_referer"), "http://localhost/x.asp");
  EXPECT_EQ(r.ServerVariable("SERVER_NAME"), "localhost");
  // An absent server variable reads as empty text, while Item above gives nullopt for an unknown
  // name.
  EXPECT_EQ(r.ServerVariable("HTTP_NOT_SENT"), "");
  EXPECT_EQ(r.Form().RawText(), "id=f&name=f");
}

TEST(Server, MapPathStaysInsideTheWebRoot) {
  // A path without a leading slash starts at the page's folder: home/anna seen from /a/b.asp is
  // /a/home/anna. Dot parts are resolved before the check, so ../c is allowed one level down, but
  // .. from a page in the root is refused.
  struct Case {
    const char* page;
    const char* path;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"/a/b.asp", "/", "/srv/www"},
      {"/a/b.asp", "home/anna", "/srv/www/a/home/anna"},
      {"/b.asp", "home\\anna\\x.htm", "/srv/www/home/anna/x.htm"},
      {"/a/b.asp", "../c", "/srv/www/c"},
      {"/a/b.asp", "/x/./y/../z", "/srv/www/x/z"},
      {"/b.asp", "..", nullptr},
      {"/a/b.asp", "../../etc/passwd", nullptr},
      {"/b.asp", "/..\\etc", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.path);
    if (c.expected) {
      // The root is given with a trailing slash here and without one below; the result has no
      // doubled slash.
      EXPECT_EQ(MapVirtualPath("/srv/www/", c.page, c.path), c.expected);
    } else {
      EXPECT_THROW(MapVirtualPath("/srv/www", c.page, c.path), Error);
    }
  }
}

// A component that records the page protocol calls it receives.
std::vector<std::string>* g_calls = nullptr;

// Records when its page starts and ends it. Both handlers dereference g_calls, so it must point to
// a live vector for as long as a recorder can be started or ended.
class Recorder : public ComponentBase {
 public:
  Recorder() : ComponentBase("Recorder") {
    AddMethod("Echo", [](Args& args) { return Arg(args, 0); });
    // Assigns to the caller's argument and returns an empty value, which lets a test see that
    // arguments go by reference.
    AddMethod("SetOut", [](Args& args) {
      Arg(args, 0) = Variant("changed");
      return Variant();
    });
  }
  void OnStartPage(ScriptingContext& context) override {
    g_calls->push_back("start " + context.request().path());
  }
  void OnEndPage() override { g_calls->push_back("end " + std::to_string(id_)); }
  // Set by the test after creation, so the end entries can tell two recorders apart while the
  // start entries cannot.
  int id_ = 0;
};

// Supplies the class half of the id; the library half is given to AddLibrary, and together they
// form testlib.Recorder.
void RegisterRecorder(ClassTable* table) { table->Add<Recorder>("Recorder"); }

TEST(Page, ComponentsStartAtCreationAndEndNewestFirst) {
  std::vector<std::string> calls;
  g_calls = &calls;
  ComponentRegistry registry;
  registry.AddLibrary("testlib", &RegisterRecorder);
  Installation inst;
  inst.web_root = "/srv/www";
  InProcessHost host(inst, registry);
  RawRequest raw;
  raw.path = "/p.asp";
  auto page = host.BeginPage(raw, host.NewSession());
  auto a = page->CreateObject("TestLib.recorder");
  auto b = page->CreateObject("testlib.RECORDER");
  // The cast is valid because the registered class behind this id is Recorder.
  static_cast<Recorder&>(*a).id_ = 1;
  static_cast<Recorder&>(*b).id_ = 2;
  Args args{Variant("hello")};
  EXPECT_EQ(a->Invoke("ECHO", args).ToText(), "hello");
  Args out{Variant("before")};
  b->Invoke("setout", out);
  EXPECT_EQ(out[0].ToText(), "changed");  // arguments are passed by reference
  page->End();
  // Ending a page twice must not call the handlers again; the list below holds each end once.
  page->End();
  EXPECT_EQ(calls, (std::vector<std::string>{"start /p.asp", "start /p.asp", "end 2", "end 1"}));
  g_calls = nullptr;
}

TEST(Page, UnknownProgIdsAndMethodsAreNamed) {
  ComponentRegistry registry;
  registry.AddLibrary("testlib", &RegisterRecorder);
  Installation inst;
  InProcessHost host(inst, registry);
  auto page = host.BeginPage(RawRequest{}, host.NewSession());
  // A known library without that class, an unknown library, an id without a dot, and a slash in
  // the library name all give the same error, which quotes the id.
  for (const char* id : {"testlib.nothing", "nolib.Recorder", "noprogid", "bad/lib.x"}) {
    SCOPED_TRACE(id);
    try {
      page->CreateObject(id);
      ADD_FAILURE() << "created";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kCannotCreateObject);
      EXPECT_NE(e.description().find(id), std::string::npos) << e.description();
    }
  }
  std::vector<std::string> calls;
  // Creating the recorder already writes its start entry, so the pointer is set first.
  g_calls = &calls;
  auto c = page->CreateObject("testlib.Recorder");
  Args none;
  try {
    c->Invoke("Missing", none);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kUnknownMember);
    EXPECT_NE(e.description().find("Recorder.Missing"), std::string::npos);
  }
  EXPECT_THROW(c->Invoke("Echo", none), Error);  // too few arguments
  page->End();
  g_calls = nullptr;
}

TEST(StateStore, KeysIgnoreCase) {
  Session s("id");
  s.Set("UserID", Variant(int16_t{7}));
  EXPECT_EQ(s.Get("userid").ToInteger(), 7);
  // Another spelling replaces the same entry, and the new value may be of another type.
  s.Set("USERID", Variant("x"));
  EXPECT_EQ(s.Get("UserId").ToText(), "x");
  EXPECT_TRUE(s.Get("none").IsEmpty());
}

TEST(Installation, ParsesSettingsAndRefusesUnknownKeys) {
  Installation inst = Installation::Parse(
      "# demo\nlisten = 0.0.0.0:9000\nweb_root = site\ndomain = http://x.example\nmail_password = s3cret\n",
      "/opt/v");
  EXPECT_EQ(inst.listen, "0.0.0.0:9000");
  // The relative web_root is joined to the base folder given as second argument. data_dir is not
  // in the text and falls back to data under that base.
  EXPECT_EQ(inst.web_root, std::filesystem::path("/opt/v/site"));
  EXPECT_EQ(inst.data_dir, std::filesystem::path("/opt/v/data"));
  EXPECT_EQ(inst.mail.password, "s3cret");
  EXPECT_THROW(Installation::Parse("colour = blue\n", "/"), Error);
  EXPECT_THROW(Installation::Parse("just text\n", "/"), Error);
  EXPECT_EQ(inst.page_time_limit_ms, 10000);
  EXPECT_EQ(Installation::Parse("page_time_limit_ms = 250\n", "/").page_time_limit_ms, 250);
  // Zero, negative, too large, fractional and non-numeric limits are each refused.
  for (const char* bad : {"0", "-5", "3600001", "1.5", "ten"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Installation::Parse(std::string("page_time_limit_ms = ") + bad + "\n", "/"), Error);
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(Response, RedirectEndsAndEscapesTheAddressInItsBody) {
  Response r;
  r.Write("before");
  r.Redirect("error.asp?msg=\"><script>x</script>&a=1");
  r.Write("after");
  EXPECT_TRUE(r.ended());
  EXPECT_EQ(r.Status(), 302);
  // The location keeps the address as given, while the body carries it with markup characters
  // escaped. Text written after the redirect is dropped.
  EXPECT_EQ(r.RedirectLocation(), "error.asp?msg=\"><script>x</script>&a=1");
  EXPECT_EQ(r.Body().find("<script>"), std::string::npos) << r.Body();
  EXPECT_NE(r.Body().find("&quot;&gt;&lt;script&gt;x&lt;/script&gt;&amp;a=1"), std::string::npos);
  EXPECT_EQ(r.Body().find("after"), std::string::npos);
}

}  // namespace
}  // namespace velmora
