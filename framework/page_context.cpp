/*
 * Points the calling thread's PageContext at one request's host objects and later clears those
 * pointers; the connection, recordset and settings are left alone, so releasing does not close the
 * database.
 */
#include "framework/page_context.h"

namespace velmora {

void PageContext::BindHostObjects(ScriptingContext& context) {
  scripting_context = &context;
  application = &context.application();
  request = &context.request();
  response = &context.response();
  session = &context.session();
  server = &context.server();
}

void PageContext::ReleaseHostObjects() {
  scripting_context = nullptr;
  application = nullptr;
  response = nullptr;
  request = nullptr;
  session = nullptr;
  server = nullptr;
}

PageContext& CurrentPage() {
  thread_local PageContext context;
  return context;
}

}  // namespace velmora
