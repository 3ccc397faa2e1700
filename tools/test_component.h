// test (velmora.test): a diagnostic component that runs without the control-panel page start: on
// page start it deletes the file "home/aaa/1.txt" (relative to the calling page) and writes "why".
// No database is opened. It runs only for the administrator's session and only on a POST carrying
// the session's request token; anything else is sent to the error page and deletes nothing.
//
// Failure: a missing file stops the page start with the file system's error (kFileNotFound), which
// reaches the page; "why" is then not written.
#pragma once

#include "platform/component/component.h"
#include "platform/host/scripting_context.h"

namespace velmora {

class test : public ComponentBase {
 public:
  test() : ComponentBase("test") {}

  void OnStartPage(ScriptingContext& context) override;
  void OnEndPage() override;

 private:
  Application* application_ = nullptr;
  Request* request_ = nullptr;
  Response* response_ = nullptr;
  Server* server_ = nullptr;
  Session* session_ = nullptr;
};

}  // namespace velmora
