#include "api/panel_call.h"

#include "framework/page_component.h"
#include "platform/error.h"

namespace velmora {
namespace {

// A component of no work of its own: the page start and end around RunInPage's work.
class ApiPage : public PageComponent {
 public:
  explicit ApiPage(std::function<Variant(PageContext&)> work) : PageComponent("ApiPage"), work_(std::move(work)) {
    AddMethod("Work", [this](Args&) { return work_(page()); });
  }

 private:
  std::function<Variant(PageContext&)> work_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string RefusalMessage(const std::string& location, const CodePage& code_page) {
  static const std::string kMarker = "error.asp?msg=";
  const size_t at = location.find(kMarker);
  if (at == std::string::npos) return "";
  std::string bytes;
  const std::string encoded = location.substr(at + kMarker.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '+') {
      bytes += ' ';
    } else if (encoded[i] == '%' && i + 2 < encoded.size() + 0 && HexDigit(encoded[i + 1]) >= 0 &&
               HexDigit(encoded[i + 2]) >= 0) {
      bytes += static_cast<char>(HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]));
      i += 2;
    } else {
      bytes += encoded[i];
    }
  }
  return code_page.Decode(bytes);
}

PanelAnswer RunPanel(ScriptingContext& context, std::shared_ptr<Component> component, const PanelRequest& wanted,
                     const std::function<Variant(Component&)>& call) {
  const Request& outer = context.request();
  Request request;
  for (const auto& name : {"REMOTE_ADDR", "SERVER_NAME", "SERVER_PORT", "HTTP_HOST"}) {
    request.SetServerVariable(name, outer.ServerVariable(name));
  }
  request.SetServerVariable("REQUEST_METHOD", wanted.post ? "POST" : "GET");
  request.SetServerVariable("SCRIPT_NAME", outer.ServerVariable("SCRIPT_NAME"));
  request.SetServerVariable("URL", outer.ServerVariable("URL"));
  for (const auto& [name, value] : wanted.query) request.MutableQueryString().Add(name, value);
  for (const auto& [name, value] : wanted.form) request.MutableForm().Add(name, value);
  if (wanted.post) request.MutableForm().Add("csrf_token", context.session().RequestToken());
  Response response;
  ScriptingContext inner(context.application(), request, response, context.session(), context.server());

  PanelAnswer answer;
  component->OnStartPage(inner);
  try {
    if (!response.ended()) {
      answer.result = call(*component);
      answer.ran = true;
    }
  } catch (...) {
    try {
      component->OnEndPage();
    } catch (...) {
    }
    throw;
  }
  component->OnEndPage();
  answer.refusal = RefusalMessage(response.RedirectLocation(), context.server().code_page());
  answer.text = response.Body();
  if (!answer.ran && answer.refusal.empty()) {
    // The page start ended the page by itself (the database could not be opened).
    throw Error(err::kDatabase, "the panel's page start failed: " + answer.text);
  }
  return answer;
}

PanelAnswer RunInPage(ScriptingContext& context, const PanelRequest& request,
                      const std::function<Variant(PageContext&)>& work) {
  return RunPanel(context, std::make_shared<ApiPage>(work), request, [](Component& page) {
    Args none;
    return page.Invoke("Work", none);
  });
}

}  // namespace velmora
