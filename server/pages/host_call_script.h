// HostCallScript: a page program that does nothing but call host objects with literal text, run
// without the script engine.
//
//   <% Server.CreateObject("wap.main"); %>      ->  one call: Server.CreateObject("wap.main")
//
//   std::optional<HostCallScript> calls = ParseHostCallScript(program.text);
//   if (calls) RunHostCallScript(*calls, program, page, &policy, limits);   // else the engine runs it
//
// Most pages of the mobile site and many small pages are such a line: a component does the page's
// work. Taking a kept engine, binding its host objects, loading the bytecode, running it and putting
// the heap back afterwards costs far more than the call itself, so such a program runs its calls
// straight on the page's host objects (host_objects.h) with the same outcome as in the engine:
//   - the statements accepted are `Server.CreateObject("...")`, `Response.Write("...")` and the
//     literal text of the page (`__aspWrite("...")`), each on one program line, with string
//     literals of double or single quotes (escapes \" \' \\ \n \r \t \xHH \uHHHH); they are separated
//     by semicolons or line breaks. Anything else (a variable, a comment, a number, a second
//     statement on the line without a semicolon) leaves the program to the engine;
//   - before each call the time limit is checked, and none runs once the response has ended
//     (Response.End, Redirect, a component's ShowError): the page then ends without an error;
//   - a call that fails throws velmora::Error "<web path>, line <n>: <description> (error <number>)",
//     number and source "page script" as the engine reports an uncaught error of a host object; past
//     the time limit it is "<web path>: " and the time-limit text;
//   - the objects a call returns live until the program ends, as the engine keeps them for the page.
// Thread-safety: a parsed script is an immutable value; runs may share it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/page.h"
#include "server/webroot/page_policy.h"
#include "server/pages/script_program.h"
#include "server/pages/script_runtime.h"

namespace velmora {

struct HostCallScript {
  enum class Target { kServer, kResponse, kLiteralText };
  struct Call {
    Target target = Target::kLiteralText;
    std::string member;             // "CreateObject", "Write"; empty for literal text
    std::vector<std::string> args;  // UTF-8 texts
    int line = 0;                   // program line (1-based)
  };
  std::vector<Call> calls;
};

// The program as host calls, or nullopt when it does anything else.
std::optional<HostCallScript> ParseHostCallScript(std::string_view program_text);

// Runs the calls in the page. `policy` may be null (every power); see page_policy.h.
void RunHostCallScript(const HostCallScript& script, const ScriptProgram& program, Page& page,
                       PagePolicy* policy, const ScriptLimits& limits);

}  // namespace velmora
