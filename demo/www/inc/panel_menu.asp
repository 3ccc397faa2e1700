<%@ LANGUAGE="JScript" %>
<%
// The control panel's menu: the pages each level of account works with, in groups. Every panel page
// shows it through pageHead (inc/panel_page.asp); this is the one list of the panel's links.
function panelMenuGroups() {
  var level = Number(Session("UserCode") || 0);
  var groups = [];
  groups.push(["概览", [["index.asp", "首页"]]]);
  if (level >= 2) {
    var people = [["Admin_User.asp", "会员列表"], ["Admin_adduser.asp", "新建会员"], ["admin_userco.asp", "封闭与解封"]];
    if (level >= 6) people.push(["Admin_agent.asp", "代理商列表"], ["Admin_addagent.asp", "新建代理商"]);
    groups.push(["客户", people]);
    groups.push(["账务", [["Admin_bankadd.asp", "账单"]]]);
  }
  var site = [];
  if (level < 2) {
    site.push(["CreateWebSite.asp", "生成网站"], ["Admin_site.asp", "网站设置"], ["Admin_templet.asp", "模板"],
              ["Admin_language.asp", "语言版本"], ["Admin_domain.asp", "域名绑定"]);
  }
  // Columns and the editor: a member works on its own site, an agent and the administrator pick one.
  site.push(["Admin_column.asp", "栏目管理"], ["Admin_content.asp", "网站内容"], ["Admin_Editor.asp", "在线编辑"]);
  if (level < 2) {
    site.push(["admin_skin.asp", "选择皮肤"], ["createrss.asp", "播放列表"], ["adminmanage_site.asp", "手机网站"],
              ["adminmanage_class.asp", "手机网站栏目"], ["Admin_guestbook.asp", "手机留言本"]);
  }
  groups.push(["网站", site]);
  var tools = [["Admin_password.asp", "修改密码"], ["Admin_audit.asp", "操作日志"]];
  if (level < 2) tools.push(["datasize.asp", "空间检查"], ["email.asp", "发送邮件"]);
  groups.push(["账号", tools]);
  if (level >= 6) {
    groups.push(["系统", [["Admin_userclose.asp", "过期会员处理"], ["Admin_system1.asp", "系统配置"],
                          ["Admin_manager.asp", "系统提醒"], ["Admin_backupdata.asp", "数据备份"],
                          ["Admin_archive.asp", "会员存档"],
                          ["test.asp", "组件测试"]]]);
  }
  return groups;
}
function panelMenu() {
  var groups = panelMenuGroups();
  var here = String(Request.ServerVariables("SCRIPT_NAME") || "").replace(/^.*\//, "").toLowerCase();
  var html = "<nav class=\"menu\" id=\"menu\" aria-label=\"控制面板菜单\">\r\n";
  for (var g = 0; g < groups.length; g++) {
    html += "<div class=\"group\"><span class=\"group-name\">" + groups[g][0] + "</span><ul>";
    var items = groups[g][1];
    for (var i = 0; i < items.length; i++) {
      var current = items[i][0].toLowerCase() == here;
      html += "<li><a href=\"" + items[i][0] + "\"" + (current ? " aria-current=\"page\"" : "") + ">" + items[i][1] + "</a></li>";
    }
    html += "</ul></div>\r\n";
  }
  return html + "</nav>\r\n";
}
%>
