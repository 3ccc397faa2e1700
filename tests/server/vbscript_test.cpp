#include <gtest/gtest.h>

#include "server/pages/vbscript_translator.h"
#include "tests/server/page_fixture.h"

namespace velmora::testing {
namespace {

// The output keeps the line breaks of the source: a statement continued over two lines is followed
// by an extra "\n", so later code stays on its own line number. Parentheses after a name become an
// index if the name was declared as an array, as in a(1) to a[1], and otherwise stay a call, as
// with Request("id").
TEST(VbScriptTranslator, TranslatesTheSubset) {
  struct Case {
    const char* vb;
    const char* js;
  } cases[] = {
      {"Const WebUserID=0", "var WebUserID = 0;"},
      {"Const WebUserName=\"an\"\"na\"", "var WebUserName = \"an\\\"na\";"},
      {"Const a = 1, b = \"x\"", "var a = 1; var b = \"x\";"},
      {"Public Const k = 1.5", "var k = 1.5;"},
      {"'用户网站常量表", ""},
      {"Rem a remark: with a colon", ""},
      {"Option Explicit", ""},
      {"Dim arrMenu()", "var arrMenu = [];"},
      {"Dim a, b(3)", "var a; var b = __vbArray(3);"},
      {"Dim a()\nReDim a(2)\n a(1)=\"首页\" ' first item",
       "var a = [];\nvar a = __vbArray(2);\na[1] = \"首页\";"},
      {"ReDim Preserve arr(5)", "var arr = __vbRedim(arr, 5);"},
      {"response.Redirect(\"x.asp?a=1&b=2\")", "Response.Redirect(\"x.asp?a=1&b=2\");"},
      {"Response.Write \"a\" & 1", "Response.Write(__vbCat(\"a\", 1));"},
      {"Response.Write (\"a\") & \"b\"", "Response.Write(__vbCat((\"a\"), \"b\"));"},
      {"Response.Write \"a\", 2", "Response.Write(\"a\", 2);"},
      {"Response.End", "Response.End();"},
      {"Call Response.Write(\"x\")", "Response.Write(\"x\");"},
      {"Set fso = Server.CreateObject(\"Scripting.FileSystemObject\")",
       "fso = Server.CreateObject(\"Scripting.FileSystemObject\");"},
      {"session(\"k\") = 5", "Session(\"k\", 5);"},
      {"rs.PageSize = 10", "rs.PageSize = 10;"},
      {"x = 1 : y = 2 ' both", "x = 1; y = 2;"},
      {"s = \"a\" & _\n  \"b\"", "s = __vbCat(\"a\", \"b\");\n"},
      {"Dim myVar\nMYVAR = -2 * (3 + 4)\nresponse.write myvar",
       "var myVar;\nmyVar = ((-2) * ((3 + 4)));\nResponse.write(myVar);"},
      {"x = &HFF", "x = 0xFF;"},
      {"x = True & Null & Empty & Nothing", "x = __vbCat(__vbCat(__vbCat(true, null), undefined), null);"},
      {"v = Request(\"id\")", "v = Request(\"id\");"},
      {"\r\n\r\n", "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vb);
    // A new translator for each case, because it remembers the names it has seen and one case
    // would otherwise affect the spelling in the next.
    VbScriptTranslator vb;
    EXPECT_EQ(vb.TranslateCode(c.vb, "/t.asp", 1), c.js);
  }
}

TEST(VbScriptTranslator, RefusesWhatIsOutsideTheSubsetNamingTheLine) {
  struct Case {
    const char* vb;
    const char* message_part;
  } cases[] = {
      {"x = 1\nIf x Then", "/t.asp, line 11: VBScript: statement not supported: 'If x Then'"},
      {"For i = 1 To 3", "line 10: VBScript: statement not supported"},
      {"Sub Foo()", "statement not supported"},
      {"On Error Resume Next", "statement not supported"},
      {"\n\nx = 1 +", "line 12: VBScript: an expression expected"},
      {"s = \"abc", "unterminated string"},
      {"x = a = b", "statement not supported: 'x = a = b'"},
      {"Dim a(1, 2)", "one dimension"},
      {"y(1) = 2", "'y' is not an array"},
      {"Const new = 1", "'new' cannot be used as a variable"},
      {"x = 1 _", "a continued line ('_') with no line after it"},
      {"x = 1 # 2", "unexpected character '#'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vb);
    VbScriptTranslator vb;
    // Caught by hand instead of with EXPECT_THROW, since the message has to be looked at. Each
    // case gives just the part of it that matters.
    try {
      vb.TranslateCode(c.vb, "/t.asp", 10);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(e.description().find(c.message_part), std::string::npos) << e.description();
    }
  }
}

// One translator serves all three calls, as for a page and its includes. VBScript ignores case in
// names but JavaScript does not, so later spellings must be turned into the first one or they
// would be different variables.
TEST(VbScriptTranslator, KeepsTheFirstSpellingOfANameAcrossFiles) {
  VbScriptTranslator vb;
  EXPECT_EQ(vb.TranslateCode("Const WebUserName=\"a\"", "/const.asp", 1), "var WebUserName = \"a\";");
  EXPECT_EQ(vb.TranslateCode("x = webusername & WEBUSERNAME", "/page.asp", 1),
            "x = __vbCat(WebUserName, WebUserName);");
  // A lone expression comes back without the blanks around it and without a closing semicolon, so
  // it can be put inside other code.
  EXPECT_EQ(vb.TranslateExpression(" webUserName ", "/page.asp", 3), "WebUserName");
}

// The files the system writes itself, run as pages.
class SystemFilesTest : public PageFixture {};

// const.asp as the site generator writes it.
constexpr const char* kConstAsp =
    "<%\r\n"
    "'用户网站常量表\r\n"
    "Const WebUserID=0\r\n"
    "Const WebUserName=\"anna\"\r\n"
    "Const WebSiteID=0\r\n"
    "Const HomePage=\"index.htm\"\r\n"
    "Const HomeId=\"12\"\r\n"
    "Const WebServer=\"http://localhost:8080\"\r\n"
    "'-----------------网站属性------------------------\r\n"
    "counter_Type=\"c3\"\r\n"
    "company_Name=\"安娜 \"\"花店\"\"\"\r\n"
    "'-----------------可编辑菜单数组------------------------\r\n"
    "Dim arrMenu()\r\n"
    "Dim arrMenu_id()\r\n"
    "Dim arrMenu_code()\r\n"
    "Dim arrMenu_href()\r\n"
    "ReDim arrMenu(2)\r\n"
    "ReDim arrMenu_id(2)\r\n"
    "ReDim arrMenu_code(2)\r\n"
    "ReDim arrMenu_href(2)\r\n"
    " arrMenu(1)=\"首页\"\r\n"
    " arrMenu_id(1)=\"12\"\r\n"
    " arrMenu_code(1)=\"home\"\r\n"
    " arrMenu_href(1)=\"index.htm\"\r\n"
    " arrMenu(2)=\"产品\"\r\n"
    " arrMenu_id(2)=\"13\"\r\n"
    " arrMenu_code(2)=\"product\"\r\n"
    " arrMenu_href(2)=\"product.htm\"\r\n"
    "%>\r\n"
    "\r\n";

// The page declares JScript while the included const.asp declares nothing and is read as VBScript,
// so both languages share one set of variables.
TEST_F(SystemFilesTest, JScriptPagesReadTheSiteConstants) {
  inst.WriteFile("home/anna/const.asp", kConstAsp);
  inst.WriteFile(
      "home/anna/index.asp",
      "<%@ LANGUAGE=\"JScript\" %><!--#include file=\"const.asp\"-->"
      "<%= WebUserName %>|<%= HomePage %>|<%= WebServer %>|<%= counter_Type %>|<%= company_Name %>|"
      "<%= WebUserID + 1 %>|<%= arrMenu.length %>|<%= typeof arrMenu[0] %>|"
      "<% for (var i = 1; i < arrMenu.length; i++) { %><%= arrMenu[i] %>=<%= arrMenu_href[i] %>;<% } %>");
  // The two leading line breaks are the text after const.asp's closing tag. WebUserID + 1 gives 1
  // because the constant is a number. ReDim arrMenu(2) makes the items 0 to 2, hence length 3,
  // with item 0 never set and so undefined.
  EXPECT_EQ(Body("/home/anna/index.asp"),
            "\r\n\r\nanna|index.htm|http://localhost:8080|c3|安娜 "
            "\"花店\"|1|3|undefined|首页=index.htm;产品=product.htm;");
  // Requested by itself, the constants file shows nothing of its code, just those two line breaks.
  EXPECT_EQ(Body("/home/anna/const.asp"), "\r\n\r\n");
}

// The case differs everywhere: in the include's file name, in webusername and in ARRMENU, which is
// still known as an array from the included file. True joined to text must read "True", not
// JavaScript's "true", and s keeps its value into the next block.
TEST_F(SystemFilesTest, VbScriptPagesShareTheConstantsWhateverTheirSpelling) {
  inst.WriteFile("home/anna/const.asp", kConstAsp);
  inst.WriteFile("home/anna/v.asp",
                 "<!--#include file=\"CONST.ASP\"-->"
                 "<% Dim s\r\n s = webusername & \"/\" & ARRMENU(2) & \"/\" & True\r\n"
                 "Response.Write s %>|<%= s & \"!\" %>");
  EXPECT_EQ(Body("/home/anna/v.asp"), "\r\n\r\nanna/产品/True|anna/产品/True!");
}

// No page is written here: conn.asp comes with the fixture's installation. It has to run without
// output, so one line break is the entire body.
TEST_F(SystemFilesTest, ConnAspRunsAndWritesNoSource) {
  std::string body = Body("/conn.asp");
  EXPECT_EQ(body.find("strSQL"), std::string::npos);
  EXPECT_EQ(body, "\r\n");
}

TEST_F(SystemFilesTest, MobileEntryPageRedirects) {
  inst.WriteFile("waphome/demo/index.asp",
                 "<%\r\n'Create by Morwick\r\n"
                 "response.Redirect(\"http://wap.example.com/wap/index.asp?userid=7&username=demo\")\r\n%>");
  // Run() rather than Body(), because the status and the target of the redirect are what count.
  auto page = Run("/waphome/demo/index.asp");
  EXPECT_EQ(page->response().Status(), 302);
  EXPECT_EQ(page->response().RedirectLocation(),
            "http://wap.example.com/wap/index.asp?userid=7&username=demo");
}

TEST_F(SystemFilesTest, VbScriptOutsideTheSubsetFailsThePageNamingFileAndLine) {
  inst.WriteFile("inc/x.asp", "<%\r\nDim a\r\nIf a Then\r\n%>");
  inst.WriteFile("p.asp", "<%@ LANGUAGE=\"JScript\" %>\r\n<!--#include file=\"inc/x.asp\"-->");
  Error e = Failure("/p.asp");
  EXPECT_NE(e.description().find("/inc/x.asp, line 3: VBScript: statement not supported: 'If a Then'"),
            std::string::npos)
      << e.description();
}

}  // namespace
}  // namespace velmora::testing
