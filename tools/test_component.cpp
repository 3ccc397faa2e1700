#include "tools/test_component.h"

#include <memory>

#include "platform/file_system.h"

namespace velmora {

void test::OnStartPage(ScriptingContext& context) {
  application_ = &context.application();
  request_ = &context.request();
  response_ = &context.response();
  server_ = &context.server();
  session_ = &context.session();
  std::unique_ptr<FileSystem> files = server_->CreateFileSystem();
  files->DeleteFile(server_->MapPath("home/aaa/1.txt"));
  response_->Write("why");
}

void test::OnEndPage() {
  application_ = nullptr;
  request_ = nullptr;
  response_ = nullptr;
  server_ = nullptr;
  session_ = nullptr;
}

}  // namespace velmora
