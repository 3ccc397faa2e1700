/*
 * Answers one API request without a network: it builds a host for this call alone, opens a page
 * whose request carries the method, query, body and route, and lets the component write its answer
 * into that page's response.
 */
#include "server/installation/api_page.h"

#include <memory>

#include "platform/component/component_registry.h"
#include "platform/error.h"
#include "platform/host/in_process_host.h"

namespace velmora {

ApiAnswer RunApiPage(const Installation& installation, const std::string& method, const std::string& path,
                     const std::string& body) {
  ComponentRegistry registry(installation.library_dir.string());
  InProcessHost host(installation, registry);
  auto session = host.NewSession();
  session->Set("ApiLocal", Variant(int32_t{1}));
  RawRequest raw;
  raw.method = method;
  // "/accounts/3?full=1" is split into the route "/accounts/3", which travels in the X-Api-Route
  // header, and the query "full=1".
  const size_t question = path.find('?');
  raw.path = "/Admin_api.asp";
  raw.query = question == std::string::npos ? "" : path.substr(question + 1);
  raw.body = body;
  raw.headers = {{"Content-Type", "application/json"},
                 {"X-Api-Route", question == std::string::npos ? path : path.substr(0, question)}};
  raw.remote_addr = "local";
  std::unique_ptr<Page> page = host.BeginPage(raw, session);
  std::shared_ptr<Dispatch> api = page->CreateObject("velmora.Api");
  Args none;
  api->Invoke("Answer", none);
  // Status and body are taken while the page is still open.
  ApiAnswer answer{page->response().Status(), page->response().Body()};
  page->End();
  return answer;
}

}  // namespace velmora
