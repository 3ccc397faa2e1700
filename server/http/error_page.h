// The short pages the server answers with on its own (400, 403, 404, 405, 413, 500, ...): the status
// and its reason phrase, nothing about the inside of the server.
//
//   SetErrorPage(answer, 404);   // answer.status = 404, a small HTML page, Cache-Control: no-store
//
// Thread-safety: stateless.
#pragma once

#include "server/http/http_answer.h"

namespace velmora {

void SetErrorPage(HttpAnswer& answer, int status);

}  // namespace velmora
