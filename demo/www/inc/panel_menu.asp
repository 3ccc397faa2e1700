<%@ LANGUAGE="JScript" %>
<%
// The control panel's menu: the pages each level of account works with. Every panel page shows it
// through pageHead (inc/panel_page.asp); this is the one list of the panel's links.
function panelMenu() {
  var level = Number(Session("UserCode") || 0);
  var items = [["index.asp", "首页"]];
  if (level >= 2) {
    items.push(["Admin_User.asp", "会员列表"]);
    items.push(["Admin_adduser.asp", "新建会员"]);
  }
  if (level >= 6) {
    items.push(["Admin_agent.asp", "代理商列表"]);
    items.push(["Admin_addagent.asp", "新建代理商"]);
  }
  if (level >= 2) items.push(["Admin_bankadd.asp", "账单"]);
  if (level < 2) {
    items.push(["CreateWebSite.asp", "生成网站"]);
    items.push(["Admin_language.asp", "语言版本"]);
    items.push(["Admin_domain.asp", "域名绑定"]);
  }
  // Columns and the editor: a member works on its own site, an agent and the administrator pick one.
  items.push(["Admin_column.asp", "栏目管理"]);
  items.push(["Admin_Editor.asp", "在线编辑"]);
  items.push(["Admin_password.asp", "修改密码"]);
  items.push(["Admin_audit.asp", "操作日志"]);
  if (level >= 6) {
    items.push(["Admin_userclose.asp", "过期会员处理"]);
    items.push(["Admin_system1.asp", "系统配置"]);
    items.push(["Admin_manager.asp", "系统提醒"]);
    items.push(["Admin_backupdata.asp", "数据备份"]);
    items.push(["Admin_archive.asp", "会员存档"]);
  }
  var html = "<div class=\"menu\" id=\"menu\">";
  for (var i = 0; i < items.length; i++) {
    html += (i ? " · " : "") + "<a href=\"" + items[i][0] + "\">" + items[i][1] + "</a>";
  }
  return html + "</div>\r\n";
}
%>
