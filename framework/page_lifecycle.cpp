#include "framework/page_lifecycle.h"

#include <cstdint>

#include "framework/database_session.h"
#include "framework/page_context.h"
#include "framework/panel_id.h"
#include "framework/request_guards.h"
#include "framework/sent_value.h"
#include "framework/session_actor.h"

namespace velmora {
namespace {

bool IsAdministratorSession(const Session& session) {
  return IsLoggedIn(session) && SessionUserLevel(session) >= 6;
}

// An administrator works on the member named by the request's query string or form, never by a
// cookie (see sent_value.h).
void TakeWorkingMember(Request& request, Session& session) {
  std::string userid = SentValue(request, "userid").value_or("");
  if (userid.empty() || !IsAdministratorSession(session)) return;
  // Converted before anything is written, so a refused id leaves the session as it was.
  const int32_t id = PanelId(Variant(userid));
  // The administrator's own id stays known to the audit log (session_actor.h).
  KeepLoginAccount(session, id);
  // An Integer as before while the id fits one, a Long past 32767.
  session.Set("Userid", id >= INT16_MIN && id <= INT16_MAX ? Variant(static_cast<int16_t>(id)) : Variant(id));
  session.Set("username", Variant(SentValue(request, "username").value_or("")));
  session.Set("WebSiteID", Variant(SentValue(request, "siteid").value_or("")));
}

}  // namespace

bool StartPage(ScriptingContext& context) {
  PageContext& page = CurrentPage();
  page.BindHostObjects(context);
  page.connection = page.server->CreateConnection();
  page.recordset = page.server->CreateRecordset();

  TakeWorkingMember(*page.request, *page.session);
  if (!CheckRequestKeywords()) return false;
  page.response->SetContentType("text/html; charset=gb2312");
  return OpenDB();
}

void EndPage() {
  PageContext& page = CurrentPage();
  if (page.response) page.response->Write("\r\n");
  CloseDB();
  page.ReleaseHostObjects();
}

}  // namespace velmora
