#include "tools/admin_editor.h"

#include "framework/request_guards.h"
#include "platform/component/dispatch.h"
#include "platform/host/request.h"

namespace velmora {

const char* const kEditorIncludeMessage =
    "<strong><font color=red>保存文件失败！</font></strong><br>"
    "为了能更安全地为您服务，禁止插入服务器运行脚本代码！";

void Admin_Editor::OnPageStarted() {
  std::string content = page().request->Form().Item("content").value_or("");
  if (ToLowerAscii(content).find("#include file") != std::string::npos) ShowError(kEditorIncludeMessage);
}

}  // namespace velmora
