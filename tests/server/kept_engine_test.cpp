// One page engine serving page after page: nothing a page does to globals, built-in objects or host
// objects is seen by the next page on the same engine; a changed page or include is picked up by the
// next request.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "server/pages/page_engine.h"
#include "tests/server/page_fixture.h"

namespace velmora::testing {
namespace {

constexpr const char* kJs = "<%@ LANGUAGE=\"JScript\" %>";

class KeptEngineTest : public PageFixture {
 protected:
  // Runs the page on the one kept engine of the test (pages run one after another on this thread,
  // so each takes the engine the one before gave back).
  std::string RunKept(std::string_view url) {
    auto page = inst.BeginPage(url, session, "");
    try {
      engine_.Run(*page, PhysicalPath(url));
    } catch (...) {
      page->End();
      throw;
    }
    page->End();
    return page->response().Body();
  }

  PageEngine engine_{inst.installation()};
};

TEST_F(KeptEngineTest, NothingAPageChangesReachesTheNextPage) {
  struct Case {
    const char* change;    // run by the first page; failures are caught
    const char* probe;     // written by the next page
    const char* expected;  // what a fresh engine writes
  } cases[] = {
      {"leaked = 'secret';", "typeof leaked", "undefined"},
      {"var declared = 'secret';", "typeof declared", "undefined"},
      {"this.viaThis = 'secret';", "typeof viaThis", "undefined"},
      {"function helper() { return 'secret'; }", "typeof helper", "undefined"},
      {"Array.prototype.join = function () { return 'evil'; };", "[1, 2].join('-')", "1-2"},
      {"Array.prototype.secret = 'x';", "typeof [].secret", "undefined"},
      {"Object.prototype.secret = 'x';", "typeof ({}).secret", "undefined"},
      {"Object.defineProperty(Object.prototype, 'trap', { get: function () { return 'x'; } });",
       "typeof ({}).trap", "undefined"},
      {"Object.setPrototypeOf(Array.prototype, { secret: 'x' });", "typeof [].secret", "undefined"},
      {"String.prototype.trim = function () { return 'evil'; };", "' a '.trim()", "a"},
      {"Math.max = function () { return -1; };", "Math.max(1, 2)", "2"},
      {"delete Math.max;", "Math.max(1, 2)", "2"},
      {"Date = null;", "typeof Date", "function"},
      {"delete this.parseInt;", "parseInt('12')", "12"},
      {"Object.defineProperty(this, 'escape', { value: 'x', writable: false, configurable: false });",
       "typeof escape", "function"},
      {"JSON.stringify = function () { return 'evil'; };", "JSON.stringify([1])", "[1]"},
      {"Error.prototype.toString = function () { return 'evil'; };", "String(new Error('e'))", "Error: e"},
      {"Error.prototype.name = 'Evil'; Error.prototype.message = 'evil';", "String(new Error())", "Error"},
      {"RangeError.prototype.message = 1;", "typeof new RangeError().message", "string"},
      {"Object.setPrototypeOf(this, { secret: 'x' });", "typeof secret", "undefined"},
      {"Response.kept = 'secret';", "String(Response.kept === 'secret')", "false"},
      {"Object.defineProperty(Response, 'kept', { value: 'secret' });",
       "String(Response.kept === 'secret')", "false"},
      {"Object.preventExtensions(this);", "(function () { var v = 1; return typeof v; })()", "number"},
      {"Object.freeze(Object.prototype);",
       "(function () { var o = {}; o.toString = function () { return 'own'; }; return String(o); })()", "own"},
      {"Object.defineProperty(Array.prototype, 'join', { writable: false });",
       "(function () { Array.prototype.join = function () { return 'j'; }; return [1].join(); })()", "j"},
      {"Reflect.defineProperty(Array.prototype, 'join', { writable: false });",
       "(function () { Array.prototype.join = function () { return 'j'; }; return [1].join(); })()", "j"},
      {"Object.defineProperty = function () { return 'evil'; };", "typeof Object.defineProperty({}, 'a', {})",
       "object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    inst.WriteFile("change.asp", std::string(kJs) + "<% try { " + c.change + " } catch (e) {} %>");
    inst.WriteFile("probe.asp", std::string(kJs) + "<%= " + c.probe + " %>");
    ASSERT_EQ(RunKept("/probe.asp"), c.expected) << "a fresh engine answers otherwise";
    RunKept("/change.asp");
    EXPECT_EQ(RunKept("/probe.asp"), c.expected);
  }
}

TEST_F(KeptEngineTest, APageMayStillAssignBuiltInsAndOverrideInheritedMethods) {
  inst.WriteFile("own.asp", std::string(kJs) +
                                "<% String.prototype.trim = function () { return 'mine'; };\n"
                                "function Point() {}\n"
                                "Point.prototype.toString = function () { return 'point'; };\n"
                                "var e = new Error('a'); e.message = 'b';\n"
                                "var o = {}; o.toString = function () { return 'o'; }; %>"
                                "<%= ' x '.trim() %>,<%= String(new Point()) %>,<%= e.message %>,<%= String(o) %>");
  EXPECT_EQ(RunKept("/own.asp"), "mine,point,b,o");
  EXPECT_EQ(RunKept("/own.asp"), "mine,point,b,o");
}

TEST_F(KeptEngineTest, APageThatReachesItsOwnProgramLeavesNothingOnItForItsNextRun) {
  // The engine keeps a program's function for the next run of the page: the page can reach it
  // through the engine's activation records, but not change it.
  inst.WriteFile("self.asp", std::string(kJs) +
                                 "<% var self = Duktape.act(-2).function, before = String(self.kept);\n"
                                 "try { self.kept = 'secret'; } catch (e) {}\n"
                                 "try { Object.defineProperty(self, 'other', { value: 1 }); } catch (e) {}\n"
                                 "try { self.prototype.kept = 'secret'; } catch (e) {} %>"
                                 "<%= typeof self %>,<%= before %>,<%= typeof self.other %>");
  EXPECT_EQ(RunKept("/self.asp"), "function,undefined,undefined");
  EXPECT_EQ(RunKept("/self.asp"), "function,undefined,undefined");
}

TEST_F(KeptEngineTest, ChangedPageOrIncludeIsPickedUpByTheNextRequest) {
  inst.WriteFile("inc/part.asp", std::string(kJs) + "<% var part = 'one'; %>");
  inst.WriteFile("page.asp", std::string(kJs) + "<!--#include file=\"inc/part.asp\"-->[<%= part %>]");
  EXPECT_EQ(RunKept("/page.asp"), "[one]");
  EXPECT_EQ(RunKept("/page.asp"), "[one]");

  // An include of another size.
  inst.WriteFile("inc/part.asp", std::string(kJs) + "<% var part = 'three'; %>");
  EXPECT_EQ(RunKept("/page.asp"), "[three]");

  // An include of the same size, changed only in its time.
  inst.WriteFile("inc/part.asp", std::string(kJs) + "<% var part = 'seven'; %>");
  const std::filesystem::path include = inst.web_root() / "inc/part.asp";
  std::filesystem::last_write_time(include, std::filesystem::last_write_time(include) + std::chrono::seconds(2));
  EXPECT_EQ(RunKept("/page.asp"), "[seven]");

  // The page itself.
  inst.WriteFile("page.asp", std::string(kJs) + "<!--#include file=\"inc/part.asp\"-->{<%= part %>}");
  EXPECT_EQ(RunKept("/page.asp"), "{seven}");

  // An include removed: the page fails as it would on a first request.
  std::filesystem::remove(include);
  EXPECT_THROW(RunKept("/page.asp"), Error);
}

}  // namespace
}  // namespace velmora::testing
