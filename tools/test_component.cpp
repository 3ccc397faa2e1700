/*
 * Deletes one fixed file when a page starts and answers with a short text, once three checks on
 * the session and the request have passed.
 */
#include "tools/test_component.h"

#include "framework/request_guards.h"
#include "framework/request_token.h"
#include "framework/state_change_guard.h"

#include <memory>

#include "platform/file_system.h"

namespace velmora {

void test::OnStartPage(ScriptingContext& context) {
  application_ = &context.application();
  request_ = &context.request();
  response_ = &context.response();
  server_ = &context.server();
  session_ = &context.session();
  // It deletes a file: only the administrator runs it, and only by a POST of the control panel.
  const char* refusal = nullptr;
  if (!IsLoggedIn(*session_)) {
    refusal = kNotLoggedInMessage;
  } else if (SessionUserLevel(*session_) < 6) {
    refusal = kLevelTooLowMessage;
  } else if (!CarriesRequestToken(*request_, *session_)) {
    refusal = kStateChangeRefusedMessage;
  }
  if (refusal) {
    // The return after the redirect is what keeps the delete below from running; the redirect
    // alone is not relied on to stop this function.
    response_->Redirect("error.asp?msg=" + server_->URLEncode(refusal));
    return;
  }
  std::unique_ptr<FileSystem> files = server_->CreateFileSystem();
  files->DeleteFile(server_->MapPath("home/aaa/1.txt"));
  response_->Write("why");
}

void test::OnEndPage() {
  // These pointers were taken from the page's context in OnStartPage and are dropped so that none
  // outlives the page.
  application_ = nullptr;
  request_ = nullptr;
  response_ = nullptr;
  server_ = nullptr;
  session_ = nullptr;
}

}  // namespace velmora
