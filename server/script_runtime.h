// ScriptRuntime: runs one page's ScriptProgram in a fresh embedded JavaScript heap (Duktape) bound
// to the page's host objects, and carries values between the script and Dispatch objects.
//
//   ScriptRuntime runtime(page, ScriptLimits{});
//   runtime.Run(program);     // returns when the program ends or the response has ended
//
// Objects reach the script as proxies: a property read asks GetProperty and, when the object has no
// such property, gives a function calling the method of that name through Invoke; assignments go to
// SetProperty; calling the object itself calls its default member "Item". Names keep their letter
// case; the objects match them without regard to case. Conversions: docs/pages.md, section 5.
//
// After every call from the script into an object, an ended response (Response.End, Redirect, a
// component's ShowError) stops the script with a private marker value; Run then returns normally.
// A velmora::Error from an object becomes a script Error with `number` and `description`.
//
// Failure: a syntax error, an uncaught exception, the memory limit or the time limit throws
// velmora::Error whose description names the file (web path), the line and the message; its number
// is the uncaught error's own `number` when it has one, else kPageScriptError.
// The time limit is checked at each memory allocation and each call into an object: the packaged
// engine has no interrupt hook, so a loop that does neither is not stopped.
// Thread-safety: one heap per ScriptRuntime; several runtimes may run on different threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/host/page.h"
#include "server/page_policy.h"
#include "server/script_program.h"

namespace velmora {

// Number of a page script error without a number of its own (syntax errors, script exceptions,
// limits).
inline constexpr int32_t kPageScriptError = 1100;

struct ScriptLimits {
  size_t memory_bytes = size_t{64} << 20;
  std::chrono::milliseconds time{10000};
};

class ScriptRuntime {
 public:
  // `policy` (may be null: every power) is enforced by the host objects; see page_policy.h.
  ScriptRuntime(Page& page, ScriptLimits limits, PagePolicy* policy = nullptr);
  ~ScriptRuntime();
  ScriptRuntime(const ScriptRuntime&) = delete;
  ScriptRuntime& operator=(const ScriptRuntime&) = delete;

  // Runs the program once. See the file comment for failures.
  void Run(const ScriptProgram& program);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velmora
