#include "tools/admin_editor.h"

#include <cctype>
#include <string>

#include "framework/request_guards.h"
#include "platform/component/dispatch.h"
#include "platform/host/request.h"

namespace velmora {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool HoldsScriptBrackets(const std::string& text) {
  if (text.find("<%") != std::string::npos) return true;
  for (size_t at = text.find("%>"); at != std::string::npos; at = text.find("%>", at + 1)) {
    if (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) return true;
  }
  return false;
}

// `lower` is the lower-cased text.
bool HoldsInclude(const std::string& lower) {
  for (size_t at = lower.find('#'); at != std::string::npos; at = lower.find('#', at + 1)) {
    size_t i = at + 1;
    while (i < lower.size() && IsSpace(lower[i])) ++i;
    if (lower.compare(i, 7, "include") == 0) return true;
  }
  return false;
}

// `lower` is the lower-cased text. The tag's attributes are read with quotes and white space
// dropped, so runat = 'server', runat="server" and runat=server all read "runat=server".
bool HoldsServerScriptTag(const std::string& lower) {
  for (size_t at = lower.find("<script"); at != std::string::npos; at = lower.find("<script", at + 1)) {
    size_t end = lower.find('>', at);
    std::string attributes;
    for (size_t i = at + 7; i < lower.size() && i != end; ++i) {
      char c = lower[i];
      if (!IsSpace(c) && c != '"' && c != '\'' && c != '`') attributes += c;
    }
    if (attributes.find("runat=server") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

const char* const kEditorIncludeMessage =
    "<strong><font color=red>保存文件失败！</font></strong><br>"
    "为了能更安全地为您服务，禁止插入服务器运行脚本代码！";

bool HoldsServerScript(std::string_view text) {
  std::string lower = ToLowerAscii(text);
  return HoldsScriptBrackets(lower) || HoldsInclude(lower) || HoldsServerScriptTag(lower);
}

void Admin_Editor::OnPageStarted() {
  std::string content = page().request->Form().Item("content").value_or("");
  if (HoldsServerScript(content)) ShowError(kEditorIncludeMessage);
}

}  // namespace velmora
