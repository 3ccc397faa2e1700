// The short pages the server answers with on its own (400, 403, 404, 405, 413, 500, ...): the status
// and its reason phrase, nothing about the inside of the server.
//
//   SetErrorPage(res, 404);   // res.status = 404, a small HTML page, Cache-Control: no-store
//
// Thread-safety: stateless.
#pragma once

#include <httplib.h>

namespace velmora {

void SetErrorPage(httplib::Response& res, int status);

}  // namespace velmora
