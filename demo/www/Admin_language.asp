<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Language editions of a member ("id"; a member without it works on itself): velmora.LanguageEditions
// lists them, makes one (a copy of the member's site settings and menu, generated at once) and
// removes one with its folder. Making and removing are forms of this page.
requirePanelLogin();
var editions = Server.CreateObject("velmora.LanguageEditions");
var id = queryText("id");
if (id === "") id = String(panelUserId());
var message = "", done = "";
var asking = needsConfirmation(formText("action") == "remove");
if (posted() && !asking) {
  var suffix = formText("suffix");
  if (formText("action") == "remove") {
    message = editions.Remove(id, suffix);
    if (message === "") done = "语言版本已删除。";
  } else {
    message = editions.Add(id, suffix);
    if (message === "") done = "语言版本已建立并已生成网站。请重新生成主网站，让网站显示语言版本的链接。";
  }
}
var rows = editions.Editions(id);
var names = { "_Big5": "繁体中文", "_Eng": "英文", "_Kor": "韩文", "_Jap": "日文" };
var have = {};
pageHead("语言版本");
if (asking) {
  var label = names[formText("suffix")];
  confirmStep("删除语言版本 <strong>" + h(label ? label : formText("suffix")) + "</strong>？该版本的账号和网站的全部文件将被删除，不能恢复。",
              "Admin_language.asp?id=" + u(id), { action: "remove", suffix: formText("suffix") }, "Admin_language.asp?id=" + u(id));
  pageFoot();
  Response.End();
}
if (done !== "") { %><p class="ok" id="done"><%= done %></p><% } else { showMessage(message, false); } %>
<table id="editions">
<tr><th>账号</th><th>到期</th><th>网站</th><th></th></tr>
<% while (!rows.EOF) { var name = String(rows("m_name")); var tail = name.slice(name.lastIndexOf("_")); have[tail] = 1; %>
<tr><td><%= h(name) %></td><td><%= h(dateText(rows("m_expire"))) %></td><td><a href="Home/<%= h(name) %>/index.asp" target="_blank">查看</a></td>
<td><form class="inline" method="post" action="Admin_language.asp?id=<%= u(id) %>"><%= tokenField() %><input type="hidden" name="action" value="remove"><input type="hidden" name="suffix" value="<%= h(tail) %>"><input type="submit" value="删除"></form></td></tr>
<% rows.MoveNext(); } %>
</table>
<form method="post" action="Admin_language.asp?id=<%= u(id) %>" id="add"><%= tokenField() %>
<input type="hidden" name="action" value="add">
<p><label for="suffix">新建语言版本</label><select name="suffix" id="suffix">
<% for (var s in names) { if (!have[s]) { %><option value="<%= s %>"><%= names[s] %> (<%= s %>)</option><% } } %>
</select> <input type="submit" value="建立"></p>
</form>
<% pageFoot(); %>
