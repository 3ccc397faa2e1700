// RunApiPage: one call of the HTTP API (velmora.Api, api/api_component.h) in a page of its own, in
// this process, for "velmora-server --api METHOD PATH [JSON]": the same component and the same
// calls as over HTTP, with a session marked "ApiLocal", so that the call acts as the installation's
// first administrator account and the audit log shows "command line" as how it acted. Run as the
// service user, whose access to the installation's files is the authority here.
//
//   ApiAnswer a = RunApiPage(installation, "POST", "/accounts/3/bookings", R"({"kind":"deposit","amount":"5"})");
//   a.status;   // 200, 403, 422, ...
//   a.body;     // the JSON answer
//
// The installation's library_dir must hold libvelmora.so. Failure: throws velmora::Error for a page
// that fails outside the call.
// Thread-safety: each call makes its own host.
#pragma once

#include <string>

#include "platform/installation.h"

namespace velmora {

struct ApiAnswer {
  int status = 0;
  std::string body;
};

ApiAnswer RunApiPage(const Installation& installation, const std::string& method, const std::string& path,
                     const std::string& body);

}  // namespace velmora
