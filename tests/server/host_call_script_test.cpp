#include "server/pages/host_call_script.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/component/component.h"
#include "platform/host/scripting_context.h"
#include "tests/server/page_fixture.h"

namespace velmora::testing {
namespace {

constexpr const char* kJs = "<%@ LANGUAGE=\"JScript\" %>";

TEST(HostCallScriptTest, AcceptsOnlyHostCallsWithLiteralText) {
  struct Case {
    const char* program;
    bool accepted;
    // The arguments are joined across calls, so this shows their order but not which call they
    // belong to; a call without arguments adds nothing.
    std::vector<std::string> args;  // of every call, in order
  } cases[] = {
      {"", true, {}},
      {" Server.CreateObject(\"wap.main\"); \n", true, {"wap.main"}},
      {"Server . createobject ( 'a' , \"b\" )", true, {"a", "b"}},
      {"Server.CreateObject(\"a\")\nResponse.Write(\"b\");;Response.Write()", true, {"a", "b"}},
      {"__aspWrite(\"x\\\"y\\\\\\n\\t\\r\\x41\\u4e2d\");", true, {"x\"y\\\n\t\rA\xE4\xB8\xAD"}},
      {"Response.Write('\xE4\xB8\xAD')", true, {"\xE4\xB8\xAD"}},
      {"Server.CreateObject(\"a\") Server.CreateObject(\"b\")", false, {}},  // no separator: a syntax error
      {"var x = Server.CreateObject(\"a\");", false, {}},
      {"Server.MapPath(\"a\")", false, {}},       // only members that are methods alone
      {"Response.Buffer(\"a\")", false, {}},      // a property
      {"server.CreateObject(\"a\")", false, {}},  // the global's name has its letter case
      {"Server.CreateObject(\"a\" + \"b\")", false, {}},
      {"Server.CreateObject(1)", false, {}},
      {"Server.CreateObject(\"\\ud800\")", false, {}},
      {"Server.CreateObject(\"a\\qb\")", false, {}},
      {"Server.CreateObject(\"a\xE2\x80\xA8\")", false, {}},  // a line end inside the literal
      {"Server.CreateObject(\"\xC3\")", false, {}},            // not UTF-8
      {"Server.CreateObject(\"a)", false, {}},
      {"Server.CreateObject(\n\"a\")", false, {}},  // calls on one line only
      {"// note\nServer.CreateObject(\"a\")", false, {}},
      {"Server.CreateObject(\"a\").Run()", false, {}},
      {"__aspWrite((x));", false, {}},
      {"__aspWrite(\"a\", \"b\");", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::optional<HostCallScript> script = ParseHostCallScript(c.program);
    ASSERT_EQ(script.has_value(), c.accepted);
    // A refused program has no script to read, so its empty args entry is not compared.
    if (!script) continue;
    std::vector<std::string> args;
    for (const HostCallScript::Call& call : script->calls) args.insert(args.end(), call.args.begin(), call.args.end());
    EXPECT_EQ(args, c.args);
  }
  std::optional<HostCallScript> lines = ParseHostCallScript("\n\nServer.CreateObject('a');\nResponse.Write('b')");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->calls.size(), 2u);
  EXPECT_EQ(lines->calls[0].line, 3);
  EXPECT_EQ(lines->calls[1].line, 4);
}

// Components whose page start does the page's work, as the mobile site's do.
class Writer : public ComponentBase {
 public:
  Writer() : ComponentBase("Writer") {}
  // Keeps the context because OnEndPage is given none and still has to write to the same response.
  void OnStartPage(ScriptingContext& context) override {
    context_ = &context;
    context.response().Write("[start]");
  }
  void OnEndPage() override { context_->response().Write("[end]"); }

 private:
  // Borrowed from the page, not owned; null until OnStartPage has run, so OnEndPage relies on that
  // order.
  ScriptingContext* context_ = nullptr;
};

// Ends the response while it is being created, so neither the following Write nor the text after
// the block may appear: the expected body is just "a".
class Ender : public ComponentBase {
 public:
  Ender() : ComponentBase("Ender") {}
  void OnEndPage() override {}
  void OnStartPage(ScriptingContext& context) override { context.response().End(); }
};

// Throws an error with both number and text; the page's error is expected to add the file, the
// line and "(error 53)".
class Failer : public ComponentBase {
 public:
  Failer() : ComponentBase("Failer") {}
  void OnEndPage() override {}
  void OnStartPage(ScriptingContext&) override { throw Error(err::kFileNotFound, "File not found: x.htm"); }
};

// Throws an error with a number but no text, for which the page is expected to report the plain
// word "Error" and keep number 7.
class Mute : public ComponentBase {
 public:
  Mute() : ComponentBase("Mute") {}
  void OnEndPage() override {}
  void OnStartPage(ScriptingContext&) override { throw Error(7, ""); }
};

// Sleeps 300 ms, longer than the 200 ms limit set in the comparison test, so the time runs out
// inside a host call and not between script statements.
class Slow : public ComponentBase {
 public:
  Slow() : ComponentBase("Slow") {}
  void OnEndPage() override {}
  void OnStartPage(ScriptingContext&) override { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

// Pages name these classes with the library in front, as in "testlib.Writer".
void RegisterTestClasses(ClassTable* table) {
  table->Add<Writer>("Writer");
  table->Add<Ender>("Ender");
  table->Add<Failer>("Failer");
  table->Add<Mute>("Mute");
  table->Add<Slow>("Slow");
}

class HostCallPageTest : public PageFixture {
 protected:
  // Registered in the constructor so that the classes are known before a test body runs its first
  // page.
  HostCallPageTest() { inst.registry().AddLibrary("testlib", &RegisterTestClasses); }

  struct Outcome {
    std::string body;
    int status = 0;
    std::string location;
    int32_t number = 0;
    std::string error;
  };
  // Runs the page under the given limits and turns a thrown Error into number and error, which
  // otherwise stay 0 and "". Callers can so compare failed and successful runs field by field.
  Outcome RunPage(const std::string& name, ScriptLimits limits) {
    Outcome out;
    auto page = inst.BeginPage("/" + name, session);
    PageEngine engine(inst.installation(), limits);
    try {
      engine.Run(*page, PhysicalPath("/" + name));
    } catch (const Error& e) {
      out.number = e.number();
      out.error = e.description();
    }
    // Reached after a failure as well, and placed before the response is read, so that the outcome
    // is that of a finished page.
    page->End();
    out.body = page->response().Body();
    out.status = page->response().Status();
    out.location = page->response().RedirectLocation();
    return out;
  }
};

// A page of host calls gives what the script engine gives for the same calls: the same output, the
// same stop, the same error with its file, line and number. "0;" in front of the calls leaves the page
// to the engine without moving any line.
TEST_F(HostCallPageTest, RunsAsTheEngineWould) {
  struct Case {
    const char* calls;
    const char* expected_body;  // of both runs; nullptr: a failure
    // Compared as a prefix when a failure is expected, so a case may leave out the rest of the
    // message, as the one for "no.such" does.
    const char* expected_error;
    // In a failure case, 0 means the number is not compared with a fixed value; both runs must
    // still agree on it.
    int32_t expected_number;
  } cases[] = {
      {"a<% Server.CreateObject(\"testlib.Writer\"); %>b", "a[start]b[end]", "", 0},
      {"<% Response.Write(\"x\\u4e2d\"); Response.write('y') %>\n", "x\xE4\xB8\xADy\n", "", 0},
      {"<% Response.Write('a') %>\n<% Response.Write() %>", nullptr,
       "/p.asp, line 2: Wrong number of arguments", err::kWrongArgumentCount},
      {"a<% Server.CreateObject('testlib.Ender'); Response.Write('after'); %>b", "a", "", 0},
      {"\n<% Response.Write('a');\nServer.CreateObject(\"testlib.Failer\"); %>", nullptr,
       "/p.asp, line 3: File not found: x.htm (error 53)", err::kFileNotFound},
      {"<% Server.CreateObject(\"testlib.Mute\"); %>", nullptr, "/p.asp, line 1: Error", 7},
      {"<% Server.CreateObject(\"no.such\"); %>", nullptr, "/p.asp, line 1: ", 0},
      {"<% Server.CreateObject('testlib.Slow'); Response.Write('late'); %>", nullptr,
       "/p.asp: the page ran longer than 0.20 seconds", kPageScriptError},
  };
  ScriptLimits limits;
  limits.time = std::chrono::milliseconds(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    std::string calls = c.calls;
    std::string via_engine = calls;
    // Must be done before kJs is put in front, because the directive also starts with "<%" and
    // would be found first. "a<% Server" becomes "a<% 0; Server".
    via_engine.insert(via_engine.find("<%") + 2, " 0;");
    inst.WriteFile("p.asp", std::string(kJs) + calls);
    Outcome direct = RunPage("p.asp", limits);
    // Uses the same file name as the direct run, since error texts contain it and are compared
    // whole. The file is overwritten, so the direct run has to be finished by now.
    inst.WriteFile("p.asp", std::string(kJs) + via_engine);
    Outcome engine = RunPage("p.asp", limits);
    EXPECT_EQ(direct.body, engine.body);
    EXPECT_EQ(direct.status, engine.status);
    EXPECT_EQ(direct.location, engine.location);
    EXPECT_EQ(direct.number, engine.number);
    EXPECT_EQ(direct.error, engine.error);
    if (c.expected_body) {
      EXPECT_EQ(direct.body, c.expected_body);
      EXPECT_EQ(direct.error, "");
    } else {
      EXPECT_EQ(direct.error.rfind(c.expected_error, 0), 0u) << direct.error;
      if (c.expected_number != 0) {
        EXPECT_EQ(direct.number, c.expected_number);
      }
    }
  }
}

// The same call is refused in a page under Home/anna and works in one at the site's root. The
// empty body shows that the component's page start wrote nothing before the refusal.
TEST_F(HostCallPageTest, MemberPagesKeepTheirPowers) {
  inst.WriteFile("Home/anna/x.asp", std::string(kJs) + "<% Server.CreateObject(\"testlib.Writer\"); %>");
  Outcome refused = RunPage("Home/anna/x.asp", {});
  EXPECT_EQ(refused.number, err::kPermissionDenied);
  EXPECT_NE(refused.error.find("member page policy"), std::string::npos) << refused.error;
  EXPECT_EQ(refused.body, "");
  inst.WriteFile("x.asp", std::string(kJs) + "<% Server.CreateObject(\"testlib.Writer\"); %>");
  EXPECT_EQ(RunPage("x.asp", {}).body, "[start][end]");
}

}  // namespace
}  // namespace velmora::testing
