/*
 * Runs one component method inside a page made for it, in a session filled in by hand as if an
 * administrator had logged in. The method's text result is returned, unless the page ended in a
 * redirect, which counts as a refusal and is thrown as an error.
 */
#include "server/installation/daily_page.h"

#include <memory>

#include "platform/component/component_registry.h"
#include "platform/error.h"
#include "platform/host/in_process_host.h"

namespace velmora {

std::string RunDailyPage(const Installation& installation, std::string_view method, const std::string& argument,
                         const std::string& second, MailTally* mails) {
  ComponentRegistry registry(installation.library_dir.string());
  InProcessHost host(installation, registry);
  host.SetMailTally(mails);
  auto session = host.NewSession();
  session->Set("UserID", Variant(int32_t{0}));
  session->Set("UserName", Variant("daily-run"));
  session->Set("UserCode", Variant(int16_t{6}));
  RawRequest raw;
  raw.method = "POST";
  raw.path = "/DailyRun.asp";
  // The token comes from the same session the page is begun with, so the form post carries that
  // session's own token.
  raw.body = "csrf_token=" + session->RequestToken();
  raw.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  std::unique_ptr<Page> page = host.BeginPage(raw, session);
  std::shared_ptr<Dispatch> run = page->CreateObject("velmora.DailyRun");
  Args args;
  // Run and RunIfDue get no first argument; other methods get it even when empty. BackupMember
  // with "anna" and a file name is invoked with two arguments.
  if (method != "Run" && method != "RunIfDue") args.push_back(Variant(argument));
  if (!second.empty()) args.push_back(Variant(second));
  std::string result = run->Invoke(method, args).TextOrEmpty();
  std::string refused = page->response().RedirectLocation();
  page->End();
  if (!refused.empty()) throw Error(err::kPermissionDenied, "the daily run was refused: " + refused);
  return result;
}

}  // namespace velmora
