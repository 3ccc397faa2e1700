/*
 * Runs small script pages through the page engine and checks what comes back: the body, the
 * response properties, the session, and the number, text and line of an error. A test writes its
 * pages into the web root of the fixture's installation, then runs one for its body, for the whole
 * page context or for the error it must raise. The session belongs to the fixture, so values stay
 * from one page to the next within a test. A component registered here stands for compiled code
 * and marks its start and end in the body, which shows when the engine calls it. Further tests
 * stop pages at their memory and time limits and run one engine from several threads.
 */
#include "server/pages/page_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/component/component.h"
#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/host/scripting_context.h"
#include "tests/server/page_fixture.h"

namespace velmora::testing {
namespace {

constexpr const char* kJs = "<%@ LANGUAGE=\"JScript\" %>";

// A component for the tests: records its page start and end in the response, answers late-bound.
class Greeter : public ComponentBase {
 public:
  Greeter() : ComponentBase("Greeter") {
    AddMethod("SayHello", [](Args& a) { return Variant("hello " + Arg(a, 0).ToText()); });
    // Returns its argument unchanged, so a value makes the way from script to component and back
    // in one call.
    AddMethod("Echo", [](Args& a) { return Arg(a, 0); });
    AddMethod("TypeOf", [](Args& a) { return Variant(static_cast<int32_t>(Arg(a, 0).type())); });
    AddMethod("Money", [](Args&) { return Variant(Money::Parse("12.5").value()); });
    AddMethod("Day", [](Args&) { return Variant(DateTime::FromCivil(2024, 5, 1, 8, 30, 0)); });
    AddMethod("List", [](Args&) {
      // An array of mixed types with a null in it, to see that each element is converted by its
      // own type.
      return Variant::FromArray({Variant("a"), Variant(int32_t{2}), Variant::Null()});
    });
    AddMethod("Fail", [](Args&) -> Variant { throw Error(err::kFileNotFound, "File not found: x.htm"); });
    // Redirects from inside a component call; the page that called it must then stop just as if it
    // had redirected itself.
    AddMethod("Refuse", [this](Args&) {
      context_->response().Redirect("error.asp?msg=no");
      return Variant();
    });
  }
  void OnStartPage(ScriptingContext& context) override {
    // The context is only borrowed and must live until OnEndPage, which writes through it.
    context_ = &context;
    context.response().Write("[start]");
  }
  void OnEndPage() override { context_->response().Write("[end]"); }

  Variant GetProperty(std::string_view name) override {
    // Names are compared without regard to case because scripts may spell members in any way;
    // unknown names go on to the base class.
    if (EqualsIgnoreCase(name, "Count")) return Variant(count_);
    if (EqualsIgnoreCase(name, "Recordset")) {
      // Each read of the property builds a new recordset standing on its first row, so a page that
      // loops must keep the object in a variable.
      QueryResult rows;
      rows.columns = {"m_name", "n"};
      rows.column_types = {VarType::kEmpty, VarType::kEmpty};
      rows.rows = {{Variant("anna"), Variant(int32_t{1})}, {Variant("bo"), Variant(int32_t{2})}};
      return Variant(std::shared_ptr<Dispatch>(std::make_shared<Recordset>(rows)));
    }
    return ComponentBase::GetProperty(name);
  }
  void SetProperty(std::string_view name, const Variant& value) override {
    if (EqualsIgnoreCase(name, "Count")) {
      // The value is stored as a long whatever type the script passed. In the tests a script array
      // reaches this setter too, and its elements are read before the setter is called.
      count_ = value.ToLong();
      return;
    }
    ComponentBase::SetProperty(name, value);
  }

 private:
  ScriptingContext* context_ = nullptr;
  int32_t count_ = 0;
};

// With the library name given in the fixture's constructor, this class name makes the ProgID
// testlib.Greeter.
void RegisterTestClasses(ClassTable* table) { table->Add<Greeter>("Greeter"); }

class PageEngineTest : public PageFixture {
 protected:
  // The library is registered while the fixture is built, before the first page asks for it.
  PageEngineTest() { inst.registry().AddLibrary("testlib", &RegisterTestClasses); }
};

TEST_F(PageEngineTest, WritesTextAndExpressionsInOrder) {
  inst.WriteFile("t.asp",
                 std::string(kJs) +
                     "Hello <%= 1 + 2 %>!\n"
                     "<% for (var i = 0; i < 3; i++) { %>[<%= i %>]<% } %>\n"
                     "<% if (false) %>skipped<% ; %>|<%= undefined %>|<%= null %>|<%= true %>|中文"
                     "|<%= 0.1 + 0.2 %>|<%= String(false) // a comment %>|<% Response.Write(7) // c %>");
  // The text between blocks is a statement of the script, so the if without braces governs just
  // "skipped". undefined and null write nothing, true is written as True, but String(false) is
  // already text and stays lower case. 0.1 + 0.2 comes out as 0.3 without JavaScript's trailing
  // digits, and a line comment in a block ends at "%>".
  EXPECT_EQ(Body("/t.asp"), "Hello 3!\n[0][1][2]\n|||True|中文|0.3|false|7");
}

// A character outside the basic multilingual plane is two UTF-16 units in the script, as JScript
// counts it, whether it comes from a literal, an escape, the request or a component, and reaches the
// response as one UTF-8 character; a lone half of a pair, which UTF-8 cannot carry, as U+FFFD.
TEST_F(PageEngineTest, CharactersOutsideTheBasicPlaneAreSurrogatePairsInTheScript) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
  // In 'a', U+1F600, 'b' the length is 1 + 2 + 1 = 4. Request('x') holds U+1F600 and an x, so its
  // length is 3, and its first unit alone is half a pair, which leaves as the bytes EF BF BD. One
  // literal is split before the b because a hexadecimal escape in C++ would otherwise take the b
  // as another digit.
  struct Case {
    const char* script;
    std::string expected;
  } cases[] = {
      {"Response.Write('\xF0\x9F\x98\x80')", smile},
      {"Response.Write('\\ud83d\\ude00')", smile},
      {"Response.Write('\xF0\x9F\x98\x80' === '\\ud83d\\ude00')", "True"},
      {"Response.Write('a\xF0\x9F\x98\x80" "b'.length)", "4"},
      {"Response.Write('\xF0\x9F\x98\x80'.charCodeAt(0).toString(16))", "d83d"},
      {"Response.Write(String(Request('x')).length)", "3"},
      {"Response.Write(encodeURIComponent(Request('x')))", "%F0%9F%98%80x"},
      {"Response.Write(decodeURIComponent('%F0%9F%98%80').length)", "2"},
      {"Response.Write(g.Echo(Request('x')) + '|' + g.Echo('\\ud83d\\ude00').length)", smile + "x|2"},
      {"Response.Write(String(Request('x')).substring(0, 1))", "\xEF\xBF\xBD"},
      {"Response.Write('\\udc00z')", "\xEF\xBF\xBDz"},
      {"Response.Write('\xE4\xB8\xAD\\u00e9')", "\xE4\xB8\xAD\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The file is written directly in binary so that its bytes stay UTF-8, as its CODEPAGE says;
    // the fixture's WriteFile would write it in GB2312.
    std::ofstream(inst.web_root() / "e.asp", std::ios::binary | std::ios::trunc)
        << "<%@ LANGUAGE=\"JScript\" CODEPAGE=65001 %><% var g = Server.CreateObject(\"testlib.Greeter\"); "
        << c.script << " %>";
    // The test host reads the request in the installation's code page (GB18030): x is U+1F600 and "x".
    EXPECT_EQ(Body("/e.asp?x=%94%39%FC%36x"), "[start]" + c.expected + "[end]");
  }
}

TEST_F(PageEngineTest, ReadsTheRequest) {
  inst.WriteFile("r.asp", std::string(kJs) +
                              "<%= Request(\"id\") %>,<%= Request.QueryString(\"ID\") %>,"
                              "<%= typeof Request(\"none\") %>,<%= Request.Form(\"name\") %>,"
                              "<%= Request.Form() %>,<%= Request.Form.Count %>,<%= Request.Form.Key(2) %>,"
                              "<%= Request.Form(2) %>,<%= Request.ServerVariables(\"SERVER_NAME\") %>,"
                              "<%= Request.servervariables(\"HTTP_NONE\") === '' %>");
  // Names are found in any letter case. A missing request value is undefined, but a missing server
  // variable is an empty string. Form() without a name gives the body still encoded, Count counts
  // names and not values, so two tags are one entry, keys and indexes begin at 1, and repeated
  // values are joined with a comma and a space.
  EXPECT_EQ(Body("/r.asp?id=7", "name=%D6%D0&tag=a&tag=b"),
            "7,7,undefined,中,name=%D6%D0&tag=a&tag=b,2,tag,a, b,localhost,True");
}

TEST_F(PageEngineTest, SessionAndApplicationValues) {
  // Storing uses the call form with two arguments, because JavaScript cannot assign to the result
  // of a call.
  inst.WriteFile("s.asp",
                 std::string(kJs) +
                     "<% Session(\"UserID\", 5); Session.Set(\"Name\", \"anna\");"
                     " Application(\"hits\", 1 + (Application(\"hits\") || 0)); %>"
                     "<%= Session(\"userid\") + 1 %>,<%= Session.Contents(\"NAME\") %>,"
                     "<%= Session.Item(\"name\") %>,<%= typeof Session(\"absent\") %>,<%= Session.Count %>");
  // 6 shows that the stored 5 stayed a number; as text it would have given 51. Only two names are
  // in the session, since reading an absent one does not create it.
  EXPECT_EQ(Body("/s.asp"), "6,anna,anna,undefined,2");
  EXPECT_EQ(session->Get("userid"), Variant(int32_t{5}));
  EXPECT_EQ(inst.host().application().Get("HITS"), Variant(int32_t{1}));

  inst.WriteFile("o.asp", std::string(kJs) +
                              "<% try { Session(\"x\", Server.CreateObject(\"testlib.Greeter\")); }"
                              " catch (e) { Response.Write(e.number); } Session.Abandon(); %>");
  // An object of this kind may not be stored in a session; the script catches error 13 and goes on
  // to abandon the session, which also removes the values stored by the earlier page.
  EXPECT_EQ(Body("/o.asp"), "[start]13[end]");
  EXPECT_TRUE(session->abandoned());
  EXPECT_TRUE(session->Get("userid").IsEmpty());
}

TEST_F(PageEngineTest, CallsComponentsLateBoundInAnyLetterCase) {
  inst.WriteFile("c.asp", std::string(kJs) +
                              "<% var g = Server.CreateObject(\"TESTLIB.greeter\"); %>"
                              "<%= g.SAYHELLO(\"anna\") %>,<%= g.sayhello('bo') %>,"
                              "<% g.count = 4; %><%= g.COUNT + 1 %>,<%= String(g) %>");
  // Count is set under one spelling and read under another, giving 4 + 1, and String names the
  // object by its component class.
  EXPECT_EQ(Body("/c.asp"), "[start]hello anna,hello bo,5,[object Greeter][end]");
}

TEST_F(PageEngineTest, ConvertsValuesBetweenScriptAndComponents) {
  inst.WriteFile("v.asp", std::string(kJs) +
                              "<% var g = Server.CreateObject(\"testlib.Greeter\"); %>"
                              "<%= g.Money() %>|<%= typeof g.Money() %>|<%= g.Day() %>|"
                              "<%= g.List().length %>:<%= g.List()[1] + 1 %>:<%= g.List()[2] === null %>|"
                              "<%= g.TypeOf(undefined) %>,<%= g.TypeOf(null) %>,<%= g.TypeOf(true) %>,"
                              "<%= g.TypeOf(3) %>,<%= g.TypeOf(3.5) %>,<%= g.TypeOf('x') %>,"
                              "<%= g.TypeOf(new Date(2024, 0, 2)) %>,<%= g.TypeOf([1]) %>,<%= g.TypeOf(g) %>|"
                              "<%= g.Echo(new Date(2024, 0, 2, 3, 4, 5)) %>|<%= g.Echo([1, 'b'])[1] %>|"
                              "<%= g.Echo(g) === g %>");
  // The component reports the type as the number of its enumerator, so the expected text is built
  // from the enumerators and not from fixed digits.
  auto t = [](VarType v) { return std::to_string(static_cast<int>(v)); };
  // Money and dates reach the script as text. The list keeps its types: 2 + 1 gives 3 and the null
  // is a real null. In the other direction 3 arrives as a long and 3.5 as a double, and a Date
  // object arrives as a date. A component handed back to the script is the same object again, so
  // === holds.
  EXPECT_EQ(Body("/v.asp"), "[start]12.5|string|2024-05-01 08:30:00|3:3:True|" + t(VarType::kEmpty) + "," +
                                t(VarType::kNull) + "," + t(VarType::kBoolean) + "," + t(VarType::kLong) +
                                "," + t(VarType::kDouble) + "," + t(VarType::kString) + "," +
                                t(VarType::kDate) + "," + t(VarType::kArray) + "," + t(VarType::kObject) +
                                "|2024-01-02 03:04:05|b|True[end]");
}

TEST_F(PageEngineTest, ReadsARecordsetThatAComponentHands) {
  inst.WriteFile("rs.asp", std::string(kJs) +
                               "<% var rs = Server.CreateObject(\"testlib.Greeter\").Recordset;\n"
                               "while (!rs.EOF) { %><%= rs(\"M_NAME\") %>=<%= rs.Fields(\"n\") %>;<%\n"
                               "  rs.MoveNext(); } %><%= rs.RecordCount %>");
  // Calling the recordset and calling its Fields both read a field of the current row, in any
  // letter case. RecordCount is still 2 after the loop has moved past the last row.
  EXPECT_EQ(Body("/rs.asp"), "[start]anna=1;bo=2;2[end]");
}

TEST_F(PageEngineTest, AFieldMissingFromOneRecordsetIsStillReadFromAnother) {
  // On the closed recordset m_name is no field, so the name is taken for a method and typeof gives
  // "function". That answer must not be remembered for other recordsets, where the same name is a
  // field with the value anna.
  inst.WriteFile("r.asp", std::string(kJs) +
                              "<% var g = Server.CreateObject('testlib.Greeter');\n"
                              "var closed = Server.CreateObject('ADODB.Recordset');\n"
                              "var missing = typeof closed.m_name;\n"
                              "Response.Write(missing + ':' + g.Recordset.m_name); %>");
  EXPECT_EQ(Body("/r.asp"), "[start]function:anna[end]");
}

TEST_F(PageEngineTest, ComponentErrorsAreCatchableScriptErrors) {
  inst.WriteFile("e.asp",
                 std::string(kJs) +
                     "<% var g = Server.CreateObject(\"testlib.Greeter\");\n"
                     "try { g.Fail(); } catch (e) { Response.Write(e.number + ':' + e.description); }\n"
                     "try { g.NoSuchMethod(); } catch (e) { Response.Write('|' + e.number); }\n"
                     "try { null.x; } catch (e) { Response.Write('|' + (e.description == e.message)); } %>");
  // 53 is the number of the component's own error and comes with its text, and 438 is the one for
  // an unknown method. Errors raised by the engine itself also have a description, equal to their
  // message.
  EXPECT_EQ(Body("/e.asp"), "[start]53:File not found: x.htm|438|true[end]");
}

TEST_F(PageEngineTest, UncaughtErrorsFailThePageWithFileAndLine) {
  inst.WriteFile("inc/lib.asp", std::string(kJs) + "<%\nfunction boom() {\n  return missing.x;\n}\n%>");
  inst.WriteFile("f.asp", std::string(kJs) + "<!--#include file=\"inc/lib.asp\"-->\n<%\nboom();\n%>");
  Error e = Failure("/f.asp");
  EXPECT_EQ(e.number(), kPageScriptError);
  EXPECT_NE(e.description().find("/inc/lib.asp, line 3: ReferenceError"), std::string::npos)
      << e.description();

  inst.WriteFile("c.asp", std::string(kJs) +
                              "\n<% var g = Server.CreateObject(\"testlib.Greeter\");\n\n"
                              "g.fail(); %>");
  e = Failure("/c.asp");
  // An error that came from a component keeps its own number; errors of the script itself are
  // reported as kPageScriptError.
  EXPECT_EQ(e.number(), err::kFileNotFound);
  EXPECT_NE(e.description().find("/c.asp, line 4: File not found: x.htm"), std::string::npos)
      << e.description();

  inst.WriteFile("t.asp", std::string(kJs) + "<% throw 'plain'; %>");
  EXPECT_NE(Failure("/t.asp").description().find("/t.asp: plain"),
            std::string::npos);  // no line: not an Error
}

TEST_F(PageEngineTest, SyntaxErrorFailsBeforeAnythingRuns) {
  inst.WriteFile("s.asp", std::string(kJs) + "before\n<% Session('ran', 1); %>\n<% var = 3; %>");
  // The page is begun and run by hand so that its response can still be looked at after the engine
  // has thrown.
  auto page = inst.BeginPage("/s.asp", session);
  PageEngine engine(inst.installation());
  try {
    engine.Run(*page, PhysicalPath("/s.asp"));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("/s.asp, line 3: SyntaxError"), std::string::npos) << e.description();
  }
  EXPECT_EQ(page->response().Body(), "");
  EXPECT_TRUE(session->Get("ran").IsEmpty());
}

TEST_F(PageEngineTest, ResponseEndAndRedirectStopThePage) {
  struct Case {
    const char* page;
    // Null marks a page that ends with a redirect; then the status and the location are checked,
    // not the body.
    const char* body;
  } cases[] = {
      {"a<% Response.End(); %>b", "a"},
      {"a<% Response.end %>b", "ab"},  // a member read is not a call in JavaScript: the page goes on
      {"<% Response.Redirect('x.asp'); Session('after', 1); %>b", nullptr},
      {"<% var g = Server.CreateObject('testlib.Greeter'); g.Refuse(); Session('after', 1); %>b", nullptr},
      {"a<% try { Response.End(); } catch (e) { } Session('after', 1); %>b", "a"},
      {"a<% try { Response.End(); } finally { Response.Write('f'); } %>b", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The session is shared by all cases, so it is cleared to keep a value that one case stored
    // from being seen by the next.
    session->Clear();
    inst.WriteFile("p.asp", std::string(kJs) + c.page);
    auto page = Run("/p.asp");
    if (c.body) {
      // The stop cannot be held up by the script: a catch block does not see it, and the f of a
      // finally block is not written.
      EXPECT_EQ(page->response().Body(), c.body);
    } else {
      EXPECT_EQ(page->response().Status(), 302);
      EXPECT_FALSE(page->response().RedirectLocation().empty());
    }
    EXPECT_TRUE(session->Get("after").IsEmpty());
  }
}

TEST_F(PageEngineTest, ResponseProperties) {
  inst.WriteFile("h.asp",
                 std::string(kJs) +
                     "<% Response.ContentType = 'text/vnd.wap.wml'; Response.CharSet = 'utf-8';"
                     " Response.Expires = -1; Response.CacheControl = 'no-cache';"
                     " Response.AddHeader('X-Test', '1'); Response.Status = '404 Not Found';"
                     " Response.ExpiresAbsolute = '2024-05-01 12:00:00'; %><%= Response.ContentType %>"
                     "<% try { Response.AddHeader('X', 'a\\r\\nSet-Cookie: b'); } catch (e) {"
                     " Response.Write(e.number); } %>");
  auto page = Run("/h.asp");
  const Response& r = page->response();
  // The body is the content type read back, followed by 5, the number of the error that the header
  // value with a line break raised.
  EXPECT_EQ(r.Body(), "text/vnd.wap.wml5");
  EXPECT_EQ(r.CharSet(), "utf-8");
  EXPECT_EQ(r.Expires(), -1);
  EXPECT_EQ(r.CacheControl(), "no-cache");
  EXPECT_EQ(r.Status(), 404);
  ASSERT_TRUE(r.ExpiresAbsolute().has_value());
  EXPECT_EQ(r.ExpiresAbsolute()->ToString(), "2024-05-01 12:00:00");
  // The refused header left nothing behind, and properties such as Expires and CacheControl are
  // kept apart from the added headers.
  ASSERT_EQ(r.Headers().size(), 1u);
  EXPECT_EQ(r.Headers()[0].first, "X-Test");
}

TEST_F(PageEngineTest, ServerUtilities) {
  inst.WriteFile(
      "sub/u.asp",
      std::string(kJs) +
          "<%= Server.MapPath('/') == Server.MapPath('..') %>|<%= Server.MapPath('x.htm').slice(-10) %>|"
          "<%= Server.URLEncode('中 a') %>|<%= Server.HTMLEncode('<a href=\"x\">&') %>");
  // From a page in /sub, ".." is the web root and a plain name lies in /sub; "/sub/x.htm" is just
  // the 10 characters that slice(-10) keeps. URLEncode uses the code page of the page, so the
  // Chinese character becomes its two GB2312 bytes, and a space becomes a plus sign.
  EXPECT_EQ(Body("/sub/u.asp"), "True|/sub/x.htm|%D6%D0+a|&lt;a href=&quot;x&quot;&gt;&amp;");
}

TEST_F(PageEngineTest, PlatformObjectsAndTheConnectionSettingsOfConnAsp) {
  // The connection string is put together from the variables that conn.asp defines, as pages do
  // it, so the test covers the include, the connection and the recordset in one run.
  inst.WriteFile(
      "db.asp",
      std::string(kJs) +
          "<!--#include virtual=\"/conn.asp\"-->"
          "<% var conn = Server.CreateObject('ADODB.Connection');\n"
          "conn.Open('Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=' + strSQLServer +"
          " ';User ID=' + strSQLUser + ';Password=' + strSQLPassword + ';Initial Catalog=' +"
          " strSQLDataBase);\n"
          "var rs = Server.CreateObject('ADODB.Recordset');\n"
          "rs.Open('select 40 + 2 as answer', conn, 1, 1); %><%= rs('answer') %>");
  EXPECT_EQ(Body("/db.asp"), "\r\n42");  // conn.asp writes its line end
}

TEST_F(PageEngineTest, ResolvesIncludes) {
  inst.WriteFile("Inc/Head.asp",
                 std::string(kJs) + "<% var title = 'T'; %><!--#include file=\"parts/nav.asp\"-->");
  inst.WriteFile("Inc/Parts/NAV.asp", "nav;");
  inst.WriteFile("home/anna/index.asp", std::string(kJs) +
                                            "<!--#include virtual=\"/inc/head.asp\"-->"
                                            "<!--#include file=\"../../INC/parts/nav.asp\"-->"
                                            "<%= title %>");
  // The first nav; comes through Head.asp, whose own include is looked up from the folder Inc and
  // not from the folder of the page. The second is included directly: using a file twice is
  // allowed as long as it does not contain itself. The title set in the included script is visible
  // in the page.
  EXPECT_EQ(Body("/home/anna/index.asp"), "nav;nav;T");
}

TEST_F(PageEngineTest, RefusesBadIncludes) {
  std::filesystem::path outside = inst.root() / "outside.asp";
  // The file really exists, so an include that got out of the web root would find it and show its
  // text.
  std::ofstream(outside) << "secret";
  // With this link, link/outside.asp looks like a path below the web root but leads out of it, so
  // the check has to use the resolved path.
  std::filesystem::create_directory_symlink(inst.root(), inst.web_root() / "link");
  struct Case {
    const char* include;
    int32_t number;
    const char* message_part;
  } cases[] = {
      {"<!--#include file=\"missing.asp\"-->", err::kFileNotFound, "'missing.asp' does not exist"},
      {"<!--#include file=\"../outside.asp\"-->", err::kPermissionDenied, "leaves the web root"},
      {"<!--#include virtual=\"/../outside.asp\"-->", err::kPermissionDenied, "leaves the web root"},
      {"<!--#include file=\"link/outside.asp\"-->", err::kPermissionDenied, "leaves the web root"},
      {"<!--#include file=\"a.asp\"-->", err::kInvalidProcedureCall, "includes itself"},
      {"<!--#include file=\"p.asp\"-->", err::kInvalidProcedureCall, "includes itself"},
  };
  inst.WriteFile("a.asp", "<!--#include file=\"B.asp\"-->");
  // a.asp and b.asp include each other under different spellings, so the engine must recognise a
  // file again whatever letter case the include uses.
  inst.WriteFile("b.asp", "x\n<!--#include virtual=\"/A.ASP\"-->");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    inst.WriteFile("p.asp", std::string("\n") + c.include);
    Error e = Failure("/p.asp");
    EXPECT_EQ(e.number(), c.number);
    EXPECT_NE(e.description().find(c.message_part), std::string::npos) << e.description();
  }
  inst.WriteFile("p.asp", "<!--#include file=\"missing.asp\"-->");
  EXPECT_NE(Failure("/p.asp").description().find("/p.asp, line 1"), std::string::npos);
}

TEST_F(PageEngineTest, ReadsSourcesInThePageCodePage) {
  std::ofstream(inst.web_root() / "u.asp", std::ios::binary)
      << "<%@ LANGUAGE=\"JScript\" CODEPAGE=65001 %><!--#include file=\"inc.asp\"-->中文<%= '文' %>";
  // This file has no directive of its own, so it must be read in the code page of the page that
  // includes it.
  std::ofstream(inst.web_root() / "inc.asp", std::ios::binary) << "包含";
  std::ofstream(inst.web_root() / "bom.asp", std::ios::binary) << "\xEF\xBB\xBF"
                                                                  "<%@ LANGUAGE=\"JScript\" %>字";
  PageEngine engine(inst.installation());
  EXPECT_TRUE(engine.PageCodePage(inst.web_root() / "u.asp").IsUtf8());
  // The byte order mark decides how the source is read but not the code page of the page, which
  // stays the installation's GB2312.
  EXPECT_EQ(engine.PageCodePage(inst.web_root() / "bom.asp").name(), "GB2312");
  EXPECT_EQ(Body("/u.asp"), "包含中文文");
  EXPECT_EQ(Body("/bom.asp"), "字");

  inst.WriteFile("g.asp", "<%@ LANGUAGE=\"JScript\" %>国标<%= '码' %>");  // written in GB2312
  EXPECT_EQ(Body("/g.asp"), "国标码");
}

TEST_F(PageEngineTest, LimitsMemoryAndTime) {
  // The string doubles with each step, so after about 22 steps it passes the 4 MiB set below.
  inst.WriteFile("m.asp", std::string(kJs) + "<% var s = 'x'; while (true) s = s + s; %>");
  ScriptLimits small;
  small.memory_bytes = size_t{4} << 20;
  EXPECT_NE(Failure("/m.asp", small).description().find("MiB of memory"), std::string::npos);

  // The array is thrown away after 1000 entries, so memory stays small and only the time limit can
  // stop this loop.
  inst.WriteFile("t.asp", std::string(kJs) +
                              "<% var a = []; while (true) { a.push({}); if (a.length > 1000) a = []; } %>");
  ScriptLimits quick;
  quick.time = std::chrono::milliseconds(100);
  EXPECT_NE(Failure("/t.asp", quick).description().find("ran longer than"), std::string::npos);
}

// The engine stops a page at its limit from inside whatever allocation it was making, without
// unwinding the C++ stack: values the host hands to the script must not be held in C++ objects
// while they are pushed, or each stopped page leaves them behind in the worker (LeakSanitizer's
// check at the end of the test program sees them).
TEST_F(PageEngineTest, PagesStoppedWhileTakingHostValuesLeaveNothingBehind) {
  // Each loop keeps fetching one kind of host value, so the time limit is likely to fall while
  // such a value is being handed over. The long member name does not fit into the space a
  // std::string has inside itself, so a copy left behind would be heap memory that the leak check
  // can see.
  const char* loops[] = {
      "var d = g.Day(); while (true) { d = g.Day(); }",              // a date's text
      "var m = g.Money(); while (true) { m = g.Echo(m); }",          // a money value's text
      "while (true) { var f = g.AMemberNameLongerThanAShortText; }",  // a method's name
      "while (true) { var t = String(g); }",                         // an object's text
  };
  ScriptLimits quick;
  quick.time = std::chrono::milliseconds(30);
  for (const char* loop : loops) {
    SCOPED_TRACE(loop);
    inst.WriteFile("h.asp", std::string(kJs) + "<% var g = Server.CreateObject('testlib.Greeter'); " + loop + " %>");
    // The place where the limit strikes differs from run to run, so each loop is stopped several
    // times.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(Failure("/h.asp", quick).description().find("ran longer than"), std::string::npos);
    }
  }
}

// Reading an argument can run the page's own script (an array element's getter). When that script
// fails or runs out of time partway, nothing the host had read of the argument is left behind
// (LeakSanitizer), and the script's own error is what the page sees.
TEST_F(PageEngineTest, ArgumentsWhoseReadingRunsScriptLeaveNothingBehind) {
  // The ways an array can reach the host: as an argument, nested in another array, as a property
  // value, as the argument of calling the object itself, and written to the response.
  const char* uses[] = {"g.Echo(a)", "g.Echo([1, [a]])", "g.Count = a", "g(a)", "Response.Write(a)"};
  ScriptLimits quick;
  quick.time = std::chrono::milliseconds(30);
  for (const char* use : uses) {
    SCOPED_TRACE(use);
    // Two strings of 99 characters come before the getter at index 2, so the host has already read
    // something that needs memory when the getter runs.
    const std::string array = "var a = [new Array(100).join('x'), new Array(100).join('y')];"
                              " Object.defineProperty(a, 2, {get: function () { ";
    inst.WriteFile("t.asp", std::string(kJs) + "<% var g = Server.CreateObject('testlib.Greeter'); " +
                                array + "throw new Error('no'); }});\n try { " + use +
                                "; } catch (e) { Response.Write(e.message); } %>");
    // The text no is the message of the getter's own error, which must reach the page's catch
    // block unchanged.
    EXPECT_EQ(Body("/t.asp"), "[start]no[end]");
    // Here the getter does not return. It allocates in its loop, which gives the engine the points
    // at which it can stop the page.
    inst.WriteFile("l.asp", std::string(kJs) + "<% var g = Server.CreateObject('testlib.Greeter'); " +
                                array + "while (true) { new Array(8); } }});\n " + use + "; %>");
    EXPECT_NE(Failure("/l.asp", quick).description().find("ran longer than"), std::string::npos);
  }
  // The same situation for an expression block, which writes the array without a method call in
  // the page.
  inst.WriteFile("w.asp", std::string(kJs) +
                              "<% var a = [new Array(100).join('x')]; Object.defineProperty(a, 1, "
                              "{get: function () { while (true) { new Array(8); } }}); %><%= a %>");
  EXPECT_THROW(Run("/w.asp", "", quick), Error);
}

TEST_F(PageEngineTest, RunsPagesOnSeveralThreadsAtOnce) {
  inst.WriteFile("n.asp", std::string(kJs) +
                              "<% var g = Server.CreateObject('testlib.Greeter'); var s = 0;"
                              " for (var i = 0; i < 2000; i++) s += i; %><%= g.SayHello(s) %>");
  // One engine serves all threads, so running a page must not change anything that the runs share.
  PageEngine engine(inst.installation());
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so no lock is needed.
  std::vector<std::string> bodies(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < bodies.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 5; ++k) {
        RawRequest raw;
        raw.path = "/n.asp";
        // Each run gets a session of its own, which leaves the engine and the host as what the
        // threads share.
        auto page = inst.host().BeginPage(raw, inst.host().NewSession());
        engine.Run(*page, inst.web_root() / "n.asp");
        page->End();
        bodies[t] = page->response().Body();
      }
    });
  }
  // All threads are joined before the bodies are read. Each element then holds the result of the
  // last of its five runs.
  for (auto& th : threads) th.join();
  // The sum of 0 to 1999 is 1999 * 2000 / 2 = 1999000; a different value or a missing mark would
  // point to runs that disturbed each other.
  for (const std::string& b : bodies) EXPECT_EQ(b, "[start]hello 1999000[end]");
}

}  // namespace
}  // namespace velmora::testing
