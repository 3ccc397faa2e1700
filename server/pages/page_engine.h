// PageEngine: runs ASP-style page files (".asp") inside a Page.
//
// Page syntax: literal text written as is, <% code %>, <%= expression %>, <%@ directives %>,
// <!--#include file="..."--> (relative to the including file) and <!--#include virtual="..."-->
// (relative to the web root), resolved before running. The page language is JavaScript (ES5) in an
// embedded engine; pages that do not declare JScript and files the system writes itself use the
// declaration-and-call subset of VBScript, translated for the engine. See docs/pages.md.
//
//   PageEngine engine(installation);
//   CodePage cp = engine.PageCodePage(file);          // from <%@ CODEPAGE=... %>, else the installation's
//   auto page = host.BeginPage(raw, session, cp);
//   engine.Run(*page, file);                           // throws velmora::Error on a failing script
//   page->End();
//
// Failure: a syntax error, an include leaving the web root or missing, or an exception the script
// does not catch throws velmora::Error with the details (file, line, message) for the server log.
// Response.End / Response.Redirect stop the script without an error.
// Limits: each run may use ScriptLimits::memory_bytes of engine memory and ScriptLimits::time (see
// script_runtime.h for how the time limit is enforced).
//
// Kept work. Script engines are kept between pages (a page takes an idle one, or a new one, and
// gives it back; script_runtime.h tells how nothing of a page reaches the next), and so are compiled
// pages (compiled_page_cache.h): a page runs without reading, parsing or compiling anything again
// until it or one of its includes changes. A page whose program only calls host objects with literal
// text takes no engine at all (host_call_script.h).
// An engine made for host calls only (kHostCallsOnly) runs no script at all: it compiles no page to
// bytecode, and Run refuses a page whose program does more than call host objects with literal text
// (see host_call_script.h); RunsHostCallsOnly tells beforehand. The front runs such pages itself and
// hands every other page to a worker process.
// Thread-safety: Run may be called from several threads at once (one engine per running page).
#pragma once

#include <filesystem>
#include <memory>

#include "platform/code_page.h"
#include "platform/host/page.h"
#include "platform/installation.h"
#include "server/pages/script_runtime.h"

namespace velmora {

struct CompiledPage;  // compiled_page_cache.h

class PageEngine {
 public:
  enum class Pages { kAll, kHostCallsOnly };

  explicit PageEngine(const Installation& installation, ScriptLimits limits = {}, Pages pages = Pages::kAll);
  ~PageEngine();
  PageEngine(const PageEngine&) = delete;
  PageEngine& operator=(const PageEngine&) = delete;

  // The code page a page declares (<%@ CODEPAGE=65001 %> is UTF-8, 936 is GB2312), or the
  // installation's default. Reads the file; throws when it cannot.
  CodePage PageCodePage(const std::filesystem::path& file) const;

  // Runs the page file (a physical path inside the web root) in the page. Failures carry the
  // number of the error that ended the script (a component's own number, or kPageScriptError) and
  // a description "<web path>, line <n>: <message>"; the source is "page" for errors found before
  // the page runs (includes, syntax of the page text, VBScript outside the subset) and "page script"
  // for errors while it runs.
  void Run(Page& page, const std::filesystem::path& file);
  // The same with the page as Kept found it (null: looked up as above), so that a run that asked
  // for the page's code page first looks at the page's files once, not twice.
  void Run(Page& page, const std::filesystem::path& file, std::shared_ptr<const CompiledPage> kept);

  // The page as compiled, while every file it was built from is unchanged (one stat per file);
  // null when it is not kept or changed.
  std::shared_ptr<const CompiledPage> Kept(const std::filesystem::path& file) const;

  // True when the page's program only calls host objects with literal text (no script runs); false
  // also when the page cannot be built (its run reports why).
  bool RunsHostCallsOnly(const std::filesystem::path& file);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
