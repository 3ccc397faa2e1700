#include "server/page_engine.h"

#include "server/page_source.h"
#include "server/script_program.h"

namespace velmora {

struct PageEngine::Impl {
  Installation installation;
  ScriptLimits limits;
};

PageEngine::PageEngine(const Installation& installation, ScriptLimits limits)
    : impl_(std::make_unique<Impl>(Impl{installation, limits})) {}

PageEngine::~PageEngine() = default;

CodePage PageEngine::PageCodePage(const std::filesystem::path& file) const {
  return PageCodePageOf(file, impl_->installation.code_page);
}

void PageEngine::Run(Page& page, const std::filesystem::path& file) {
  PageSource source = LoadPageSource(impl_->installation.web_root, file, impl_->installation.code_page);
  ScriptProgram program = BuildScriptProgram(source);
  ScriptRuntime runtime(page, impl_->limits);
  runtime.Run(program);
}

}  // namespace velmora
