// ScriptRuntime: a kept embedded JavaScript heap (Duktape) that runs pages one after another, each
// bound to its page's host objects, and carries values between the script and Dispatch objects.
//
//   ScriptRuntime runtime(ScriptLimits{});
//   std::string bytecode = runtime.Compile(program);   // the engine's compiled form, reusable
//   runtime.Run(page, program, bytecode);   // returns when the program ends or the response has ended
//   runtime.Run(other_page, program, bytecode);         // the same heap, clean again
//
// Nothing of a page stays for the next one. The heap is made once: the built-in objects (their
// prototypes, constructors, Math, JSON, ...) are made non-extensible and their properties
// non-configurable, so a page cannot add to them, remove from them or redefine them; it can still
// assign their writable properties (String.prototype.trim = ...), and the page end puts back every
// such value. The page end also removes every global the page declared or assigned and puts back
// the global object's own properties as they were. A page that makes the global object
// non-extensible gets the heap discarded; the next page gets a new one. A program's loaded
// function is kept in the heap, frozen, for the next run of the same bytecode. Finalizers
// (Duktape.fin) are not offered, since they would run a page's code in a later page.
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
// The time limit is checked at every 32nd memory allocation and each call into an object: the packaged
// engine has no interrupt hook, so a loop that does neither is not stopped here; the server runs pages
// in worker processes and kills the one whose page runs on past the limit (page_processes.h).
// Thread-safety: one thread at a time per runtime; several runtimes may run on different threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/page.h"
#include "server/webroot/page_policy.h"
#include "server/pages/script_program.h"

struct duk_hthread;

namespace velmora {

// Number of a page script error without a number of its own (syntax errors, script exceptions,
// limits).
inline constexpr int32_t kPageScriptError = 1100;

// The error text of a page stopped at its time limit: "the page ran longer than 10.0 seconds".
std::string TimeLimitMessage(std::chrono::milliseconds limit);

struct ScriptLimits {
  size_t memory_bytes = size_t{64} << 20;
  std::chrono::milliseconds time{10000};
};

class ScriptRuntime {
 public:
  explicit ScriptRuntime(ScriptLimits limits);
  ~ScriptRuntime();
  ScriptRuntime(const ScriptRuntime&) = delete;
  ScriptRuntime& operator=(const ScriptRuntime&) = delete;

  // The program in the engine's compiled form (bytecode), which Run of any runtime takes. A syntax
  // error throws as Run would.
  std::string Compile(const ScriptProgram& program);
  // Runs the compiled program once in the page. See the file comment for failures. `policy` (may be
  // null: every power) is enforced by the host objects for this page; see page_policy.h.
  void Run(Page& page, const ScriptProgram& program, const std::string& bytecode, PagePolicy* policy = nullptr);

  struct State;

 private:
  duk_hthread* Heap();  // the kept heap, made when there is none
  void EndPage();
  void DiscardHeap();

  std::unique_ptr<State> state_;
};

}  // namespace velmora
