/*
 * Runs one page file: derives a policy from its location, loads the source, builds a program and
 * executes it. The loader and the runtime share one policy object by pointer, local to the call,
 * which is asked about refusals at the end. Each run loads and builds afresh.
 */
#include "server/page_engine.h"

#include "server/page_source.h"
#include "server/script_program.h"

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
  Installation installation;
  ScriptLimits limits;
};

PageEngine::PageEngine(const Installation& installation, ScriptLimits limits)
    : impl_(std::make_unique<Impl>(Impl{installation, limits})) {}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
PageEngine::~PageEngine() = default;

CodePage PageEngine::PageCodePage(const std::filesystem::path& file) const {
  return PageCodePageOf(file, impl_->installation.code_page);
}

void PageEngine::Run(Page& page, const std::filesystem::path& file) {
  // The page's powers are decided here, once, from where the page lies (see page_policy.h).
  PagePolicy policy = PolicyOfPage(impl_->installation, file);
  PageSource source = LoadPageSource(impl_->installation.web_root, file, impl_->installation.code_page, &policy);
  ScriptProgram program = BuildScriptProgram(source);
  ScriptRuntime runtime(page, impl_->limits, &policy);
  runtime.Run(program);
  policy.ThrowIfRefused();  // also when the script caught the refusal
}

}  // namespace velmora
