// PanelCall: runs a control-panel component for the HTTP API and the command line inside their page,
// so that a call goes through the very checks, messages and audit rows of the panel's own pages.
// The component gets a request of its own, built from the call's fields (a POST carries the
// session's request token, as the panel's forms do), the page's session (the one built for the
// key's owner), and a response of its own, from which the refusal (the error page's message, in
// UTF-8) and the written text are read.
//
//   PanelRequest form;
//   form.post = true;
//   form.query = {{"action", "save"}};
//   form.form = {{"txtMoney", "100"}, {"selType", "入账"}, {"selMember", "7"}};
//   PanelAnswer a = RunPanel(context, std::make_shared<Admin_bankadd>(), form,
//                            [](Component& c) { Args args{Variant(1)}; return c.Invoke("bankadd", args); });
//   if (!a.refusal.empty()) ... ;   // the panel's message
//
//   PanelAnswer b = RunInPage(context, {}, [](PageContext& page) { ...page.connection... });
//
// The call runs between the component's page start and page end (framework/page_component.h), so
// `call` may read CurrentPage() (a recordset the component left open). A page start that refused
// (keyword filter, no database) runs no call.
// Failure: errors of the call are rethrown after the page end ran.
// Thread-safety: one request's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/page_context.h"
#include "platform/component/component.h"
#include "platform/host/scripting_context.h"

namespace velmora {

struct PanelRequest {
  bool post = false;
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> form;
};

struct PanelAnswer {
  bool ran = false;        // the call ran (the page start let the request go on)
  std::string refusal;     // the message the component refused with, "" when none
  std::string text;        // what the component wrote
  Variant result;          // what the call returned
};

PanelAnswer RunPanel(ScriptingContext& context, std::shared_ptr<Component> component, const PanelRequest& request,
                     const std::function<Variant(Component&)>& call);

// Runs `work` in a page of the API's own (page start and end, the database opened from conn.asp).
PanelAnswer RunInPage(ScriptingContext& context, const PanelRequest& request,
                      const std::function<Variant(PageContext&)>& work);

// The message of an error page's address ("error.asp?msg=..." in the page's code page), in UTF-8;
// "" when the address is no error page's.
std::string RefusalMessage(const std::string& location, const CodePage& code_page);

}  // namespace velmora
