// Page start and end of every control-panel component.
//
//   bool go_on = StartPage(context);   // fills CurrentPage(), keyword filter, content type, OpenDB
//   ... component work ...
//   EndPage();                         // CR LF, CloseDB, drop host objects
//
// StartPage reports false when the keyword filter or OpenDB ended the response; the component then
// skips its own start-up work. Errors of reading conn.asp, and of converting an administrator's
// "userid", are not caught: they reach the host, which fails the page.
#pragma once

#include "platform/host/scripting_context.h"

namespace velmora {

bool StartPage(ScriptingContext& context);
void EndPage();

}  // namespace velmora
