#include "server/pages/page_engine.h"

#include <mutex>
#include <vector>

#include "platform/error.h"
#include "server/pages/compiled_page_cache.h"
#include "server/pages/host_call_script.h"
#include "server/pages/page_source.h"
#include "server/pages/script_program.h"

namespace velmora {
namespace {

PagePolicy PolicyOfPage(const Installation& installation, const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::weakly_canonical(installation.web_root, ec);
  std::filesystem::path page = std::filesystem::weakly_canonical(file, ec);
  return PagePolicy::ForPage("/" + page.lexically_relative(root).generic_string(),
                             installation.member_page_progids);
}

}  // namespace

struct PageEngine::Impl {
  Impl(const Installation& i, ScriptLimits l, Pages p) : installation(i), limits(l), pages(p) {}

  // A kept script engine, taken for one page and given back after it.
  std::unique_ptr<ScriptRuntime> TakeRuntime() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        std::unique_ptr<ScriptRuntime> runtime = std::move(idle.back());
        idle.pop_back();
        return runtime;
      }
    }
    return std::make_unique<ScriptRuntime>(limits);
  }
  void GiveRuntime(std::unique_ptr<ScriptRuntime> runtime) {
    std::lock_guard<std::mutex> lock(mutex);
    if (idle.size() < kMaxIdleRuntimes) idle.push_back(std::move(runtime));
  }

  // The page compiled, from the cache while none of its files changed: its host calls when that is
  // all its program does, else the engine's bytecode. The powers of the page come with it.
  // The includes a page may make depend only on where it lies, so a cached page passed the policy.
  std::shared_ptr<const CompiledPage> Compiled(const std::filesystem::path& file) {
    if (std::shared_ptr<const CompiledPage> cached = cache.Find(file)) return cached;
    PagePolicy policy = PolicyOfPage(installation, file);
    PageSource source = LoadPageSource(installation.web_root, file, installation.code_page, &policy);
    auto page = std::make_shared<CompiledPage>();
    page->code_page = source.code_page;
    page->policy = policy;
    page->program = BuildScriptProgram(source);
    page->host_calls = ParseHostCallScript(page->program.text);
    if (!page->host_calls && pages == Pages::kAll) {
      std::unique_ptr<ScriptRuntime> runtime = TakeRuntime();
      page->bytecode = runtime->Compile(page->program);
      GiveRuntime(std::move(runtime));
    }
    for (PageSource::File& f : source.files) page->files.push_back(std::move(f.stamp));
    cache.Store(file, page);
    return page;
  }

  static constexpr size_t kMaxIdleRuntimes = 256;

  Installation installation;
  ScriptLimits limits;
  Pages pages;
  CompiledPageCache cache;
  std::mutex mutex;
  std::vector<std::unique_ptr<ScriptRuntime>> idle;
};

PageEngine::PageEngine(const Installation& installation, ScriptLimits limits, Pages pages)
    : impl_(std::make_unique<Impl>(installation, limits, pages)) {}

PageEngine::~PageEngine() = default;

CodePage PageEngine::PageCodePage(const std::filesystem::path& file) const {
  if (std::shared_ptr<const CompiledPage> cached = impl_->cache.Find(file)) return cached->code_page;
  return PageCodePageOf(file, impl_->installation.code_page);
}

std::shared_ptr<const CompiledPage> PageEngine::Kept(const std::filesystem::path& file) const {
  return impl_->cache.Find(file);
}

void PageEngine::Run(Page& page, const std::filesystem::path& file) { Run(page, file, nullptr); }

void PageEngine::Run(Page& page, const std::filesystem::path& file, std::shared_ptr<const CompiledPage> kept) {
  std::shared_ptr<const CompiledPage> compiled = kept ? std::move(kept) : impl_->Compiled(file);
  // The page's powers, decided from where the page lies (see page_policy.h), fresh for this run.
  PagePolicy policy = compiled->policy;
  if (!compiled->host_calls && impl_->pages == Pages::kHostCallsOnly) {
    // The page changed since it was chosen for this engine; it runs nowhere rather than here.
    throw Error(kPageScriptError, file.string() + ": the page runs script, which this process does not run",
                "page");
  }
  if (compiled->host_calls) {
    RunHostCallScript(*compiled->host_calls, compiled->program, page, &policy, impl_->limits);
  } else {
    std::unique_ptr<ScriptRuntime> runtime = impl_->TakeRuntime();
    struct GiveBack {
      Impl& impl;
      std::unique_ptr<ScriptRuntime>& runtime;
      ~GiveBack() { impl.GiveRuntime(std::move(runtime)); }
    } give_back{*impl_, runtime};
    runtime->Run(page, compiled->program, compiled->bytecode, &policy);
  }
  policy.ThrowIfRefused();  // also when the script caught the refusal
}

bool PageEngine::RunsHostCallsOnly(const std::filesystem::path& file) {
  try {
    return impl_->Compiled(file)->host_calls.has_value();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velmora
